/*
 * Two buttons that show and change the app language: chips in a settings card, one per language,
 * and a pill in the drawer that flips between the two. Both ask Lang::instance().set through
 * startDetached without waiting, and follow the result through onLangChanged: the chips repaint
 * and read the current code at paint, the pill reloads its name. Both are painted by hand and
 * repaint on hover enter and leave. The language names are fixed strings and are never translated.
 */
#include "widgets/lang_switch.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "core/detached_task.h"
#include "core/lang.h"
#include "core/theme.h"
#include "core/tr.h"
#include "widgets/flow_row.h"
#include "widgets/fonts.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"

namespace kasro {

namespace {

// Untranslated on purpose, so each name reads the same whichever language is in force.
const QString kEnglish = QStringLiteral("English");
const QString kRomanUrdu = QStringLiteral("Roman Urdu");

// Hover and leave repaint the painted switches.
bool isHoverChange(const QEvent* event) { return event->type() == QEvent::Enter || event->type() == QEvent::Leave; }

}  // namespace

LangChip::LangChip(const QString& code, const QString& name, QWidget* parent) : QAbstractButton(parent), m_code(code) {
    setText(name);
    // Not checkable: whether a chip is selected comes from Lang's current code at paint, not from
    // the button's own state.
    setCheckable(false);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // One name per code, e.g. "langChip_en".
    setObjectName(QStringLiteral("langChip_") + code);
    // The language changes through Lang::set, which never fails; the result is not awaited.
    connect(this, &QAbstractButton::clicked, this, [this] { startDetached(Lang::instance().set(m_code)); });
    onThemeChanged(this, [this] { update(); });
    onLangChanged(this, [this] { update(); });
}

QSize LangChip::sizeHint() const {
    // Text advance at 13/600 plus 28 for the padding, truncated to int; the height is always 34.
    const QFontMetricsF fm(uiFont(13, 600));
    return {int(fm.horizontalAdvance(text())) + 28, 34};
}

bool LangChip::event(QEvent* event) {
    // Enter and Leave trigger a repaint so the hover fill follows underMouse; the event still goes
    // on to the base class.
    if (isHoverChange(event)) update();
    return QAbstractButton::event(event);
}

void LangChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on the pixel grid; a radius of half the height
    // makes the ends round.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = Lang::instance().code() == m_code;
    p.setPen(QPen(on ? AppColors::teal700() : AppColors::line(), 1));
    // Selected fills teal 700; otherwise hover gives teal 50 and rest gives the panel colour.
    p.setBrush(on ? AppColors::teal700() : (underMouse() ? AppColors::teal50() : AppColors::panel()));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setFont(uiFont(13, 600));
    p.setPen(on ? QColor(Qt::white) : AppColors::ink());
    p.drawText(rect(), Qt::AlignCenter, text());
}

LanguageCard::LanguageCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("languageCard"));
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(new IconBadge(QStringLiteral("translate"), Tone::ok, 38));
    auto* note = new KitText(QStringLiteral("Choose the language of the app on this device."),
                             TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    head->addWidget(note, 1);
    column->addLayout(head);
    // The chips wrap onto a new row when the card is narrow.
    auto* chips = new FlowRow(8);
    chips->setObjectName(QStringLiteral("langChips"));
    m_english = new LangChip(QStringLiteral("en"), kEnglish);
    m_urdu = new LangChip(QStringLiteral("ur"), kRomanUrdu);
    chips->add(m_english);
    chips->add(m_urdu);
    column->addWidget(chips);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new AppCard(body));
}

LangToggle::LangToggle(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("langToggle"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(32);
    // Flips between the two codes: when Urdu is in force the tap sets "en", otherwise "ur".
    connect(this, &QAbstractButton::clicked, this, [] {
        const QString next = Lang::instance().isUrdu() ? QStringLiteral("en") : QStringLiteral("ur");
        startDetached(Lang::instance().set(next));
    });
    // Sets the name before the first language change, so the pill is never blank.
    follow();
    onLangChanged(this, [this] { follow(); });
}

QString LangToggle::shownName() const { return Lang::instance().isUrdu() ? kRomanUrdu : kEnglish; }

void LangToggle::follow() {
    setText(shownName());
    // Translated here because the button's tooltip is plain text; following the language refreshes
    // it.
    setToolTip(kasro::tr(QStringLiteral("Language")));
    // The width hint depends on the name, which changes with the language.
    updateGeometry();
    update();
}

QSize LangToggle::sizeHint() const {
    const QFontMetricsF fm(uiFont(12.5, 700));
    // Left pad 10, icon 16, gap 6, the text, right pad 10 and one pixel for rounding; the height
    // is fixed at 32.
    return {int(10 + 16 + 6 + fm.horizontalAdvance(text()) + 10 + 1), 32};
}

bool LangToggle::event(QEvent* event) {
    if (isHoverChange(event)) update();
    return QAbstractButton::event(event);
}

void LangToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Hovering keeps the same 10 % white: the pill is already a light patch on the drawer.
    p.setBrush(QColor(255, 255, 255, 26));
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    // The icon sits 10 from the left, centred vertically.
    const QRectF iconBox(10, (height() - 16) / 2.0, 16, 16);
    paintIcon(p, iconBox, QStringLiteral("translate"), 16, Qt::white);
    p.setFont(uiFont(12.5, 700));
    p.setPen(Qt::white);
    // The text starts 6 after the icon and ends 10 before the right edge; at a width of 120 it
    // spans x 32 to 110.
    const QRectF textBox(iconBox.right() + 6, 0, width() - iconBox.right() - 6 - 10, height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text());
}

}  // namespace kasro

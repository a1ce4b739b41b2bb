/*
 * Builds the search box as a row of a search glyph, a frameless line edit and a hidden clear
 * button, then paints its own rounded border around them. Typing restarts the debounce timer, and
 * its timeout emits changed with the trimmed text. Enter, clear and reportNow stop the timer and
 * report at once, so one pause never reports twice. The wide/narrow switch resizes the row and the
 * border, and the first show can move the focus into the editor.
 */
#include "widgets/search_field.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include "core/theme.h"
#include "core/tr.h"
#include "widgets/fonts.h"
#include "widgets/kit_button.h"
#include "widgets/kit_marks.h"
#include "widgets/layout.h"
#include "widgets/look.h"

namespace kasro {

SearchField::SearchField(const QString& hint, int debounceMs, QWidget* parent)
    : QWidget(parent), m_hint(hint), m_debounceMs(debounceMs) {
    auto* row = new QHBoxLayout(this);
    row->setSpacing(0);
    m_icon = new IconGlyph(QStringLiteral("search"), 19, &AppColors::muted, this);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    // The built-in clear button is off; m_clear takes its place, and clearing through it also
    // reports at once.
    m_edit->setClearButtonEnabled(false);
    m_edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0px; margin: 0px; }"));
    m_edit->setFont(uiFont(14));
    // The filter lets the border repaint in its focus colour when the editor gains or loses focus.
    m_edit->installEventFilter(this);
    ButtonStyle clearStyle = textButtonStyle(this);
    clearStyle.foreground = &AppColors::muted;
    clearStyle.minimumSize = {38, 38};
    clearStyle.paddingH = 8;
    clearStyle.iconPx = 19;
    m_clear = new KitButton(QString(), QStringLiteral("close"), clearStyle, this);
    // NoFocus keeps the focus in the editor when the clear button is pressed.
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setOnPressed([this] { clear(); });
    m_clear->hide();
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_edit, 1);
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    setFocusProxy(m_edit);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    // Only textEdited starts the timer, so setText, which fires textChanged but not textEdited,
    // reports nothing.
    connect(&m_timer, &KitTimer::timeout, this, [this] { Q_EMIT changed(text()); });
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        // Each edit restarts the timer: typing "a" then "b" 100 ms apart with the default 350
        // reports once, 350 ms after the "b".
        m_timer.start(m_debounceMs);
        syncClear();
    });
    // textChanged also covers setText and clear, keeping the clear button's visibility in step
    // with changes made from code.
    connect(m_edit, &QLineEdit::textChanged, this, [this] { syncClear(); });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        // reportNow stops any pending debounce, so changed is not emitted a second time when the
        // timer would have fired.
        reportNow();
        Q_EMIT submitted(text());
    });

    retranslate();
    onLangChanged(this, [this] { retranslate(); });
    onThemeChanged(this, [this] { update(); });
    relayout(isWideLayout(this));
    onWideChanged(this, [this](bool wide) { relayout(wide); });
}

// Whitespace-only input reports as empty.
QString SearchField::text() const { return m_edit->text().trimmed(); }

void SearchField::setText(const QString& text) {
    // Stopping first drops a report still pending from earlier typing.
    m_timer.stop();
    m_edit->setText(text);
}

void SearchField::setHint(const QString& hint) {
    m_hint = hint;
    retranslate();
}

void SearchField::retranslate() {
    m_edit->setPlaceholderText(kasro::tr(m_hint));
    m_clear->setToolTip(kasro::tr(QStringLiteral("Clear")));
}

void SearchField::syncClear() { m_clear->setVisible(!m_edit->text().isEmpty()); }

void SearchField::reportNow() {
    m_timer.stop();
    Q_EMIT changed(text());
}

void SearchField::clear() {
    m_edit->clear();
    m_timer.stop();
    syncClear();
    // changed fires even when the box was already empty.
    Q_EMIT changed(QString());
}

void SearchField::relayout(bool wide) {
    m_wide = wide;
    // Wide: exactly 40 high and dense (12 by 10, icon areas 38 wide). Narrow: the theme's input (14 by 13).
    auto* row = static_cast<QHBoxLayout*>(layout());
    if (wide) {
        row->setContentsMargins(0, 0, 0, 0);
        m_icon->setFixedSize(38, 40);
        m_clear->setFixedSize(38, 40);
        setFixedHeight(40);
    } else {
        row->setContentsMargins(0, 0, 2, 0);
        m_icon->setFixedSize(44, 48);
        m_clear->setFixedSize(44, 48);
        setFixedHeight(48);
    }
    update();
}

QSize SearchField::sizeHint() const { return {280, m_wide ? 40 : 48}; }
QSize SearchField::minimumSizeHint() const { return {120, m_wide ? 40 : 48}; }

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) update();
    return QWidget::eventFilter(watched, event);
}

void SearchField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool focused = m_edit->hasFocus();
    // The focused border is thicker (1.4 wide, 1.6 narrow, else 1.0) and is inset by half its
    // width so the stroke stays inside the widget.
    const double borderWidth = focused ? (m_wide ? 1.4 : 1.6) : 1.0;
    const double half = borderWidth / 2;
    const double radius = m_wide ? 10 : 12;
    painter.setPen(QPen(focused ? AppColors::teal700() : AppColors::line(), borderWidth));
    painter.setBrush(AppColors::panel());
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius, radius);
}

void SearchField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Autofocus applies on the first show only; later shows leave the focus where it is.
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (m_autofocus) m_edit->setFocus();
    }
}

}  // namespace kasro

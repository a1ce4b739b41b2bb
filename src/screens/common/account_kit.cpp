/*
 * Implements the shared pieces of the account pages. The brand mark caches its size hint and drops
 * it when the font, the language or the theme changes; it paints the logo clipped to a rounded
 * square and then the two-coloured wordmark. The page frame stacks a top bar over a scroll area
 * whose centred column holds the mark or badge, the title, the subtitle and a layout the caller
 * fills. The password field adds lock and eye actions to the form field's line edit and keeps
 * their icons and tooltip in step with its hidden state. The code field accepts up to six digits
 * and takes the focus once.
 */
#include "screens/common/account_kit.h"

#include <QAction>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSvgRenderer>

#include "core/theme.h"
#include "core/tr.h"
#include "widgets/keyboard.h"
#include "widgets/kit_marks.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/shell_nav.h"

// Q_INIT_RESOURCE has to be called outside any namespace, hence this file-scope helper.
static void initAccountResources() { Q_INIT_RESOURCE(account); }

namespace kasro {

// ---- BrandMark

namespace {
// Scales with the mark: a 46 px mark gives a 19.32 size wordmark at weight 800.
QFont wordmarkFont(double size) { return uiFont(0.42 * size, 800, -0.8); }
const QString kWordmark = QStringLiteral("Kasro");
}  // namespace

BrandMark::BrandMark(double size, QWidget* parent) : QWidget(parent), m_size(size) {
    // A function-local static runs once per process, so the resource is registered before the
    // first mark paints its logo.
    static const bool loaded = (initAccountResources(), true);
    Q_UNUSED(loaded);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    onThemeChanged(this, [this] {
        remeasure();
        update();
    });
    // A language change only remeasures; a theme change also repaints because the colours come
    // from the theme.
    onLangChanged(this, [this] { remeasure(); });
}

QSize BrandMark::sizeHint() const {
    if (!m_hint) {
        const double text = QFontMetricsF(wordmarkFont(m_size)).horizontalAdvance(kWordmark);
        // Width is logo, a gap of 0.22 of the size, the text and 2 px; a 46 px mark with 100 px of
        // text gives ceil(46 + 10.12 + 100 + 2) = 159 by 46.
        m_hint = QSize(int(std::ceil(m_size + 0.22 * m_size + text + 2)), int(std::ceil(m_size)));
    }
    return *m_hint;
}

void BrandMark::remeasure() {
    m_hint.reset();
    // Tells the layout to ask for the hint again.
    updateGeometry();
}

void BrandMark::changeEvent(QEvent* event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::FontChange || t == QEvent::LanguageChange || t == QEvent::StyleChange) remeasure();
    QWidget::changeEvent(event);
}

void BrandMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The logo is centred vertically; save and restore keep its rounded clip off the wordmark.
    const QRectF logo(0, (height() - m_size) / 2, m_size, m_size);
    QPainterPath clip;
    clip.addRoundedRect(logo, 0.26 * m_size, 0.26 * m_size);
    p.save();
    p.setClipPath(clip);
    QSvgRenderer svg(QStringLiteral(":/assets/brand/logo.svg"));
    svg.render(&p, logo);
    p.restore();

    const QFont font = wordmarkFont(m_size);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const double x = m_size + 0.22 * m_size;
    // Centres the glyphs vertically: half the height plus half of ascent minus descent.
    const double baseline = height() / 2.0 + (fm.ascent() - fm.descent()) / 2;
    p.setPen(AppColors::ink());
    p.drawText(QPointF(x, baseline), kWordmark.left(1));
    p.setPen(AppColors::teal600());
    // The first letter is in ink, the rest in teal, starting where the first letter's advance
    // ends.
    p.drawText(QPointF(x + fm.horizontalAdvance(kWordmark.left(1)), baseline), kWordmark.mid(1));
}

// ---- AccountPage

AccountPage::AccountPage(int maxWidth, const QString& title, const QString& subtitle, const Icon& icon, QWidget* parent)
    : QWidget(parent) {
    m_bar = new QWidget;
    auto* barRow = new QHBoxLayout(m_bar);
    barRow->setContentsMargins(8, 6, 16, 6);
    barRow->addWidget(new MenuButton, 0, Qt::AlignVCenter);
    barRow->addStretch(1);
    m_bar->setMinimumHeight(56);

    auto* column = new QWidget;
    column->setMaximumWidth(maxWidth);
    auto* box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    // An empty icon shows the 46 px brand mark, otherwise a 58 px ok-toned badge.
    if (icon.isEmpty())
        box->addWidget(new BrandMark(46), 0, Qt::AlignHCenter);
    else
        box->addWidget(new IconBadge(icon, Tone::ok, 58), 0, Qt::AlignHCenter);
    box->addSpacing(16);
    m_title = new KitText(title, TextStyle{24, 800, -0.4});
    m_title->setAlignment(Qt::AlignHCenter);
    box->addWidget(m_title);
    box->addSpacing(6);
    m_subtitle = new KitText(subtitle, TextStyle{14, 400, 0, 1.4, &AppColors::muted});
    m_subtitle->setAlignment(Qt::AlignHCenter);
    box->addWidget(m_subtitle);
    box->addSpacing(24);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    box->addLayout(m_content);

    // Centred by stretches, not an alignment, so wrapped texts get their height.
    auto* inner = new QWidget;
    auto* centre = new QVBoxLayout(inner);
    centre->setContentsMargins(24, 0, 24, 24);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The 100-to-1 stretches let the column take the width up to maxWidth, and the side stretches
    // share what is left equally, centring it.
    row->addWidget(column, 100);
    row->addStretch(1);
    centre->addLayout(row);
    // Keeps the content at the top when it is shorter than the viewport.
    centre->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable inner widget follows the viewport's width, so wrapped texts get their height and
    // no horizontal scrolling occurs.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    // Transparent so the background painted by the page shows through.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    inner->setAutoFillBackground(false);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(m_bar);
    outer->addWidget(scroll, 1);
    onThemeChanged(this, [this] { update(); });
}

void AccountPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::bg());
}

// ---- PasswordField

PasswordField::PasswordField(const QString& label, FieldRule rule, bool isNew, QWidget* parent)
    : FormField(label, parent) {
    setRule(std::move(rule));
    QLineEdit* edit = lineEdit();
    edit->setEchoMode(QLineEdit::Password);
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                              Qt::ImhSensitiveData);
    // Tells autofill whether the field takes a new password or the current one.
    edit->setProperty("kasroAutofill", isNew ? QStringLiteral("newPassword") : QStringLiteral("password"));
    // Both actions start without icons; syncLook fills them, now and on each look change.
    m_lock = edit->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_eye = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(m_eye, &QAction::triggered, this, &PasswordField::toggle);
    onLookChanged(this, [this] { syncLook(); });
    syncLook();
}

void PasswordField::toggle() {
    m_obscured = !m_obscured;
    lineEdit()->setEchoMode(m_obscured ? QLineEdit::Password : QLineEdit::Normal);
    syncLook();
}

void PasswordField::syncLook() {
    m_lock->setIcon(QIcon(iconPixmap(QStringLiteral("lock_outline"), 20, AppColors::muted())));
    m_eye->setIcon(QIcon(iconPixmap(m_obscured ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), 20,
                                    AppColors::muted())));
    // The tooltip names what the next press does.
    m_eye->setToolTip(kasro::tr(m_obscured ? QStringLiteral("Show password") : QStringLiteral("Hide password")));
}

// ---- CodeField

CodeField::CodeField(QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 14);
    m_edit = new QLineEdit;
    m_edit->setAlignment(Qt::AlignHCenter);
    m_edit->setPlaceholderText(QStringLiteral("000000"));
    m_edit->setFont(uiFont(28, 800, 12));
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { padding-top: 16px; padding-bottom: 16px; }"));
    m_edit->setInputMethodHints(Qt::ImhDigitsOnly);
    m_edit->setProperty("kasroAutofill", QStringLiteral("oneTimeCode"));
    // Keeps only digits and at most six characters.
    FormField::filterInput(m_edit, QStringLiteral("[0-9]"), 6);
    box->addWidget(m_edit);
}

QString CodeField::text() const { return m_edit->text(); }

void CodeField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focuses only on the first show, so showing it again does not take the focus from where the
    // user moved it.
    if (!m_focused) {
        m_focused = true;
        m_edit->setFocus();
    }
}

}  // namespace kasro

/*
 * Builds the shared widgets of the account pages. AccountPage lays out a top bar and a scrolling
 * centred column, and each page adds its own widgets to the column's content() layout.
 * AccountField pairs a label and a line edit with one line below it that shows the error, or
 * otherwise the help. Its rule runs only through validate(), which validateFields calls for a
 * whole form. PasswordField adds a show/hide toggle to AccountField, and CodeField keeps at most
 * six digits through filterInput. Theme, look and language changes are followed by callbacks that
 * repaint or rebuild icons and hints.
 */
#include "screens/account/account_kit.h"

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

// Q_INIT_RESOURCE has to be called outside any namespace, so the loader of the compiled-in account
// resources sits here rather than inside kasro.
static void initAccountResources() { Q_INIT_RESOURCE(account); }

namespace kasro {

// ---- BrandMark

namespace {
// The wordmark's font scales with the logo height at 0.42 of it, so a 46-high mark uses a size of
// 19.32.
QFont wordmarkFont(double size) { return uiFont(0.42 * size, 800, -0.8); }
const QString kWordmark = QStringLiteral("Kasro");
}  // namespace

BrandMark::BrandMark(double size, QWidget* parent) : QWidget(parent), m_size(size) {
    // A function-local static runs the resource registration once, on the first mark built, before
    // any paint loads the logo from the resources.
    static const bool loaded = (initAccountResources(), true);
    Q_UNUSED(loaded);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Repaints on a theme change because the colours are read from AppColors at every paint.
    onThemeChanged(this, [this] { update(); });
}

QSize BrandMark::sizeHint() const {
    // Width is the logo, a gap of 0.22 of the size, the measured wordmark and 2 spare pixels,
    // rounded up; height is the logo. For size 46 and a wordmark 80 wide: ceil(46 + 10.12 + 80 +
    // 2) = 139 by 46.
    const double text = QFontMetricsF(wordmarkFont(m_size)).horizontalAdvance(kWordmark);
    return {int(std::ceil(m_size + 0.22 * m_size + text + 2)), int(std::ceil(m_size))};
}

void BrandMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The logo is a square of the mark's size, centred vertically when the widget is taller than
    // its size hint.
    const QRectF logo(0, (height() - m_size) / 2, m_size, m_size);
    QPainterPath clip;
    clip.addRoundedRect(logo, 0.26 * m_size, 0.26 * m_size);
    // save/restore keeps the rounded clip to the logo, so the wordmark drawn afterwards is not cut
    // by it.
    p.save();
    p.setClipPath(clip);
    QSvgRenderer svg(QStringLiteral(":/assets/brand/logo.svg"));
    svg.render(&p, logo);
    p.restore();

    const QFont font = wordmarkFont(m_size);
    p.setFont(font);
    const QFontMetricsF fm(font);
    const double x = m_size + 0.22 * m_size;
    // Centres the text on the widget's middle: the baseline sits half of (ascent − descent) below
    // it.
    const double baseline = height() / 2.0 + (fm.ascent() - fm.descent()) / 2;
    p.setPen(AppColors::ink());
    // The first letter is drawn in ink and the rest in teal, starting where the first letter's
    // advance ends, so both parts read as one word.
    p.drawText(QPointF(x, baseline), kWordmark.left(1));
    p.setPen(AppColors::teal600());
    p.drawText(QPointF(x + fm.horizontalAdvance(kWordmark.left(1)), baseline), kWordmark.mid(1));
}

// ---- AccountPage

AccountPage::AccountPage(int maxWidth, const QString& title, const QString& subtitle, const Icon& icon, QWidget* parent)
    : QWidget(parent) {
    // The top bar holds only the menu button on the left; the stretch leaves the rest empty, and
    // the minimum height keeps the bar 56 high even when the button is smaller.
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
    // An empty icon means the page shows the brand mark instead of a badge.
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
    // The pages' own widgets go into this layout through content(); with no margins or spacing
    // here, each added widget brings its own spacing.
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    box->addLayout(m_content);

    // Centred by stretches, not an alignment, so wrapped texts get their height.
    auto* inner = new QWidget;
    auto* centre = new QVBoxLayout(inner);
    centre->setContentsMargins(24, 0, 24, 24);
    auto* row = new QHBoxLayout;
    // Stretch 1, column 100, stretch 1: the column takes almost all spare width up to its maximum,
    // and whatever is left beyond that is split evenly on both sides.
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    centre->addLayout(row);
    // The stretch under the row keeps a short page at the top of the scroll area instead of
    // spreading it out.
    centre->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    // A resizable widget follows the viewport's width, and with no horizontal scroll bar the long
    // texts must wrap to it.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    // The scroll area, its viewport and the inner widget are made transparent so the background
    // filled in paintEvent shows behind the column.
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
    // Fills the whole page with the theme's background on every paint; the theme callback in the
    // constructor asks for this repaint.
    painter.fillRect(rect(), AppColors::bg());
}

// ---- FormMessage

FormMessage::FormMessage(const QString& text, bool ok, QWidget* parent) : QWidget(parent) {
    // The bottom margin of 16 spaces the notice from the form, and it takes no room while the
    // widget is hidden for an empty text.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 16);
    // The box starts empty and in the bad tone; the set() call in the constructor gives it its
    // real text, tone and visibility.
    m_box = new NoticeBox(QString(), Tone::bad);
    box->addWidget(m_box);
    set(text, ok);
}

void FormMessage::set(const QString& text, bool ok, bool translated) {
    m_text = text;
    m_ok = ok;
    // ok picks the success tone, otherwise the error tone; the translation flag reaches the label
    // before the text does.
    m_box->setTone(ok ? Tone::ok : Tone::bad);
    m_box->textLabel()->setTranslated(translated);
    m_box->setText(text);
    setVisible(!text.isEmpty());
}

// ---- AccountField

AccountField::AccountField(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 14);
    box->setSpacing(6);
    m_label = new KitText(label, TextStyle{13, 600, 0, 0, &AppColors::inkSoft});
    box->addWidget(m_label);
    m_row = new QHBoxLayout;
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(10);
    m_edit = new QLineEdit;
    m_edit->setFont(uiFont(14.5));
    m_row->addWidget(m_edit, 1);
    box->addLayout(m_row);
    m_help = new KitText(QString(), TextStyle{12, 400, 0, 1.3, &AppColors::muted});
    m_help->setMaxLines(2);
    box->addWidget(m_help);
    // Errors are shown untranslated by default; setError switches this per message.
    m_errorText = new KitText(QString(), TextStyle{12, 500, 0, 1.3, &AppColors::red500});
    m_errorText->setTranslated(false);
    m_errorText->setMaxLines(2);
    box->addWidget(m_errorText);
    // Beside a taller neighbour (a pair), the field keeps to the top.
    box->addStretch(1);
    // The account forms lead Enter themselves (next field, or the form's action on the last one).
    EnterMovesFocus::setHandlesEnter(m_edit);
    connect(m_edit, &QLineEdit::returnPressed, this, &AccountField::submitted);
    // On a language change the placeholder is set again, so a translated hint is looked up in the
    // new language; an empty hint is left alone.
    onLangChanged(this, [this] {
        if (!m_hint.isEmpty()) setHint(m_hint, m_hintTranslated);
    });
    // With no error and no help yet, both lines under the input start hidden.
    syncLines();
}

QString AccountField::text() const { return m_edit->text(); }
void AccountField::setText(const QString& text) { m_edit->setText(text); }

void AccountField::setHint(const QString& hint, bool translated) {
    m_hint = hint;
    m_hintTranslated = translated;
    m_edit->setPlaceholderText(translated ? kasro::tr(hint) : hint);
}

void AccountField::setHelp(const QString& english) {
    m_helpEnglish = english;
    m_help->setText(english);
    syncLines();
}

void AccountField::setError(const std::optional<QString>& message) { setError(message, m_translateErrors); }

void AccountField::setError(const std::optional<QString>& message, bool translated) {
    // An empty message counts as no error, so setError(QString()) clears the line just as
    // std::nullopt does.
    m_error = message && !message->isEmpty() ? message : std::nullopt;
    m_errorText->setTranslated(translated);
    m_errorText->setText(m_error.value_or(QString()));
    // The dynamic property lets the style sheet mark the input. Unpolish and polish make the style
    // read it again, because changing a property alone does not restyle the widget.
    m_edit->setProperty("kasroError", m_error.has_value());
    m_edit->style()->unpolish(m_edit);
    m_edit->style()->polish(m_edit);
    syncLines();
}

bool AccountField::validate() {
    // A field with no rule always passes.
    const FieldMessage message = m_rule ? m_rule(text()) : std::nullopt;
    setError(message);
    return !message;
}

void AccountField::syncLines() {
    // The error wins over the help: the help shows only when there is no error and the help text
    // is not empty.
    m_errorText->setVisible(m_error.has_value());
    m_help->setVisible(!m_error && !m_helpEnglish.isEmpty());
}

void AccountField::filterInput(QLineEdit* edit, const QString& allowedChar, int maxLength) {
    // The pattern is anchored, so a single character passes only when it matches the whole
    // pattern; allowedChar is matched against one character at a time.
    const QRegularExpression allowed(QStringLiteral("^") + allowedChar + QStringLiteral("$"));
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, allowed, maxLength](const QString& text) {
        QString kept;
        // Counts the kept characters before the caret, so the caret lands after the same input it
        // followed. With [0-9], max 6, the text "12a34" and the caret at 5, the result is "1234"
        // with the caret at 4.
        int caret = edit->cursorPosition();
        int caretKept = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Characters beyond maxLength are dropped even when allowed, so a pasted "1234567"
            // keeps "123456".
            const bool fits = allowed.match(QString(text[i])).hasMatch() && kept.size() < maxLength;
            if (fits) kept += text[i];
            if (i < caret && fits) ++caretKept;
        }
        // setText fires textChanged again; that second pass finds nothing to drop and returns
        // here, which ends the cycle.
        if (kept == text) return;
        edit->setText(kept);
        edit->setCursorPosition(caretKept);
    });
}

// ---- PasswordField

PasswordField::PasswordField(const QString& label, FieldRule rule, bool isNew, QWidget* parent)
    : AccountField(label, parent) {
    setRule(std::move(rule));
    QLineEdit* edit = lineEdit();
    edit->setEchoMode(QLineEdit::Password);
    // The input-method hints ask a virtual keyboard not to capitalise, predict or keep the typed
    // password.
    edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText |
                              Qt::ImhSensitiveData);
    // The kasroAutofill property tells the input whether it takes a new password or an existing
    // one.
    edit->setProperty("kasroAutofill", isNew ? QStringLiteral("newPassword") : QStringLiteral("password"));
    // Both actions start with empty icons; syncLook draws them now and again whenever the look
    // changes.
    m_lock = edit->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_eye = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    connect(m_eye, &QAction::triggered, this, &PasswordField::toggle);
    onLookChanged(this, [this] { syncLook(); });
    syncLook();
}

void PasswordField::toggle() {
    m_obscured = !m_obscured;
    // Normal echo mode shows the text while it is not obscured.
    lineEdit()->setEchoMode(m_obscured ? QLineEdit::Password : QLineEdit::Normal);
    syncLook();
}

void PasswordField::syncLook() {
    // Icons are rendered again from the current muted colour, so a look change gives them the new
    // colour.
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
    // Besides the digits-only hint, the filter removes anything else typed or pasted and cuts the
    // text at six characters.
    AccountField::filterInput(m_edit, QStringLiteral("[0-9]"), 6);
    box->addWidget(m_edit);
}

QString CodeField::text() const { return m_edit->text(); }

void CodeField::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // m_focused makes only the first show take the focus, so a later return to the page does not
    // move it.
    if (!m_focused) {
        m_focused = true;
        m_edit->setFocus();
    }
}

bool validateFields(const QList<AccountField*>& fields) {
    bool ok = true;
    // validate() is called before ok is read, so a failed field does not stop later fields from
    // validating and showing their messages. With three fields where the first fails, all three
    // run and the result is false.
    for (AccountField* f : fields) ok = f->validate() && ok;
    return ok;
}

}  // namespace kasro

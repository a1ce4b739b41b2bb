/*
 * Builds the kit's ready-made views: placeholders for empty, failed and loading pages, page and
 * section headings, a divider, label and value rows, a required-field label and two kinds of
 * figure tiles. Each view arranges KitText pieces and kit marks in box layouts with no spacing of
 * their own, adds every gap explicitly, and keeps pointers to the pieces its setters change later.
 * Colours are passed as getters, so text and the hand-painted parts read the theme at paint time;
 * ToneSquare and RequiredLabel ask for a repaint on a theme change themselves. Several setters
 * hide their piece while its text is empty, so a blank row takes no height.
 */
#include "widgets/kit_views.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>

#include "core/theme.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_marks.h"
#include "widgets/layout.h"
#include "widgets/look.h"

namespace kasro {

// Passes the AppColors::ink getter itself rather than a colour, so a theme change recolours these
// titles at their next paint.
TextStyle titleMediumStyle() { return TextStyle{16, 700, 0, 0, &AppColors::ink}; }
// Only the size varies; SectionHeader uses 15 for its title.
TextStyle titleSmallStyle(double px) { return TextStyle{px, 700, 0, 0, &AppColors::ink}; }

namespace {

// Spacing 0 means every gap in these views comes from an explicit addSpacing, so the numbers in
// the constructors are the whole vertical rhythm; the box is installed on owner, which then owns
// it.
QVBoxLayout* column(QWidget* owner, QMargins margins = {}) {
    auto* box = new QVBoxLayout(owner);
    box->setContentsMargins(margins);
    box->setSpacing(0);
    return box;
}

// Returns the same pointer so a new KitText can be created, centred and stored in one expression.
KitText* centred(KitText* text) {
    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return text;
}

// Defaults to 14/400; the colour is the muted getter, read at paint.
TextStyle mutedStyle(double px = 14, int weight = 400) { return TextStyle{px, weight, 0, 0, &AppColors::muted}; }

// A 30 square with corner radius 8 in the tone's background holding the icon at 17.
class ToneSquare : public QWidget {
public:
    // toneBg and toneFg are called in paintEvent, so a repaint on theme change is all that is
    // needed to follow the theme.
    ToneSquare(const Icon& icon, Tone tone, QWidget* parent) : QWidget(parent), m_icon(icon), m_tone(tone) {
        setFixedSize(30, 30);
        onThemeChanged(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(toneBg(m_tone));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        paintIcon(painter, QRectF(rect()), m_icon, 17, toneFg(m_tone));
    }

private:
    Icon m_icon;
    Tone m_tone;
};

}  // namespace

// ---- EmptyState

EmptyState::EmptyState(const Icon& icon, const QString& title, const QString& message, QWidget* action, QWidget* parent)
    : QWidget(parent) {
    // The two equal stretches, before the badge and after the last piece, centre the whole block
    // vertically inside the 24 margins.
    auto* box = column(this, {24, 24, 24, 24});
    box->addStretch(1);
    box->addWidget(new IconBadge(icon, Tone::ok, 60, this), 0, Qt::AlignHCenter);
    box->addSpacing(12);
    m_title = centred(new KitText(title, titleMediumStyle(), this));
    box->addWidget(m_title);
    // Without a message m_message keeps its null default and no 6 gap is added, so messageLabel()
    // returns null for such a view.
    if (!message.isEmpty()) {
        box->addSpacing(6);
        m_message = centred(new KitText(message, mutedStyle(), this));
        box->addWidget(m_message);
    }
    // The action is reparented to this view; with a null action neither it nor its 16 gap is
    // added.
    if (action) {
        box->addSpacing(16);
        action->setParent(this);
        box->addWidget(action, 0, Qt::AlignHCenter);
    }
    box->addStretch(1);
}

// ---- ErrorView

ErrorView::ErrorView(const QString& message, std::function<void()> onRetry, bool network, QWidget* parent)
    : QWidget(parent) {
    auto* box = column(this, {24, 24, 24, 24});
    box->addStretch(1);
    // Badge, heading and message are created empty and filled by setError at the end, so
    // construction and later changes go through one path.
    m_badge = new IconBadge(QString(), Tone::bad, 60, this);
    box->addWidget(m_badge, 0, Qt::AlignHCenter);
    box->addSpacing(12);
    m_heading = centred(new KitText(QString(), titleMediumStyle(), this));
    box->addWidget(m_heading);
    box->addSpacing(6);
    m_message = centred(new KitText(QString(), mutedStyle(), this));
    box->addWidget(m_message);
    box->addSpacing(16);
    m_retry = new KitButton(QStringLiteral("Try again"), QStringLiteral("refresh"), &outlinedButtonStyle, this);
    // The retry callback is moved into the button; the view keeps no copy of it.
    m_retry->setOnPressed(std::move(onRetry));
    box->addWidget(m_retry, 0, Qt::AlignHCenter);
    box->addStretch(1);
    setError(message, network);
}

// The network flag picks both the icon and the heading: true gives "wifi_off" and "You are
// offline", false gives "error_outline" and "Could not load"; the heading and message are
// translated by KitText when set.
void ErrorView::setError(const QString& message, bool network) {
    m_badge->setIconName(network ? QStringLiteral("wifi_off") : QStringLiteral("error_outline"));
    m_heading->setText(network ? QStringLiteral("You are offline") : QStringLiteral("Could not load"));
    m_message->setText(message);
}

// ---- LoadingView

LoadingView::LoadingView(const QString& text, QWidget* parent) : QWidget(parent) {
    // No margins here, unlike the empty and error views, so the spinner centres in the full area.
    auto* box = column(this);
    box->addStretch(1);
    box->addWidget(new Spinner(28, 2.6, &AppColors::teal700, this), 0, Qt::AlignHCenter);
    box->addSpacing(12);
    m_text = centred(new KitText(text, mutedStyle(), this));
    box->addWidget(m_text);
    // Hidden while empty so that the spinner alone is centred rather than the spinner plus a blank
    // line.
    m_text->setVisible(!text.isEmpty());
    box->addStretch(1);
}

// Keeps visibility in step with the text on every change, as the constructor does.
void LoadingView::setText(const QString& text) {
    m_text->setText(text);
    m_text->setVisible(!text.isEmpty());
}

// ---- PageHead

PageHead::PageHead(const QString& title, const QString& subtitle, const QList<QWidget*>& actions, QMargins insets,
                   QWidget* parent)
    : QWidget(parent) {
    // The texts column gets stretch 1 and the actions stretch 0, so the actions keep their size
    // and a long title is elided instead of pushing them out.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(insets);
    row->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->setContentsMargins(0, 0, 0, 0);
    m_title = new KitText(title, TextStyle::title(), this);
    m_title->setFit(KitText::Fit::Elide);
    texts->addWidget(m_title);
    m_subtitle = new KitText(subtitle, mutedStyle(12.5), this);
    m_subtitle->setFit(KitText::Fit::Elide);
    // An empty subtitle is hidden so the title row alone sets the height; setSubtitle keeps this
    // rule.
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_subtitle);
    row->addLayout(texts, 1);
    // Each action, the first included, is preceded by an 8 gap, so there is always space between
    // the texts and the actions.
    for (QWidget* action : actions) {
        row->addSpacing(8);
        row->addWidget(action, 0, Qt::AlignVCenter);
    }
}

void PageHead::setTitle(const QString& title) { m_title->setText(title); }

void PageHead::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

// ---- SectionHeader

SectionHeader::SectionHeader(const QString& title, QWidget* trailing, QMargins insets, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(insets);
    row->setSpacing(8);
    m_title = new KitText(title, titleSmallStyle(15), this);
    m_title->setFit(KitText::Fit::Elide);
    row->addWidget(m_title, 1);
    // A null trailing element adds nothing; the title then takes the whole row.
    if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
}

// Replaces the row's insets with deskHeadPad on each switch between narrow and wide: narrow gives
// {2, 16, 2, 8}, wide {2, 0, 2, 8}; the watcher reports once when attached, so the insets change
// at once too. Each call attaches another watcher.
void SectionHeader::followLayout() {
    onWideChanged(this, [this](bool) { layout()->setContentsMargins(deskHeadPad(this)); });
}

// ---- InfoRow

Divider::Divider(ColorFn color, QWidget* parent) : QWidget(parent), m_color(std::move(color)) { setFixedHeight(1); }

void Divider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // With no colour given, the theme's line colour is read at every paint.
    p.fillRect(rect(), m_color ? m_color() : AppColors::line());
}

InfoRow::InfoRow(const QString& label, const QString& value, bool bold, ColorFn valueColor, QWidget* parent)
    : QWidget(parent) {
    // The 5 above and below give the row its height; the 12 gap keeps label and value apart when
    // both are long.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 5, 0, 5);
    row->setSpacing(12);
    m_label = new KitText(label, mutedStyle(), this);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The value is data: made empty and filled once translation is off, so it is never looked up.
    m_value = new KitText(
        QString(),
        TextStyle{bold ? 16.0 : 14.0, bold ? 800 : 600, 0, 0, valueColor ? valueColor : ColorFn(&AppColors::ink)},
        this);
    // Must come before setText, or the value would be looked up once as if it were English text.
    m_value->setTranslated(false);
    m_value->setText(value);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignTop);
    // Both sides get stretch 1, so they share the width equally; top alignment keeps their first
    // lines level when one of them wraps.
    row->addWidget(m_label, 1, Qt::AlignTop);
    row->addWidget(m_value, 1, Qt::AlignTop);
}

void InfoRow::setValue(const QString& value) { m_value->setText(value); }

// ---- RequiredLabel

namespace {
// Both fonts are 14; the star differs only by its heavier weight.
QFont requiredFont() { return uiFont(14, 400); }
QFont starFont() { return uiFont(14, 700); }
const QString kStar = QStringLiteral(" *");
}  // namespace

RequiredLabel::RequiredLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
    // Fixed vertical policy: the height is always the font height from sizeHint.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    onThemeChanged(this, [this] { update(); });
}

void RequiredLabel::setText(const QString& text) {
    m_text = text;
    // The width hint depends on the text, so the layout is told to ask again before repainting.
    updateGeometry();
    update();
}

QSize RequiredLabel::sizeHint() const {
    const QFontMetricsF fm(requiredFont());
    // Text advance plus star advance, rounded up, plus one pixel; e.g. advances of 60.2 and 8.5
    // give ceil(68.7) + 1 = 70.
    return {qCeil(fm.horizontalAdvance(m_text) + QFontMetricsF(starFont()).horizontalAdvance(kStar)) + 1,
            qCeil(fm.height())};
}

// A minimum width of 0 lets the layout squeeze the label; paintEvent then elides the text and
// keeps the star whole.
QSize RequiredLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void RequiredLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QFontMetricsF fm(requiredFont());
    const QFontMetricsF sm(starFont());
    const double star = sm.horizontalAdvance(kStar);
    // The star's width is reserved first and the text is elided into the rest, never below zero
    // width.
    const QString text = fm.elidedText(m_text, Qt::ElideRight, qMax(0.0, width() - star));
    // Puts the font's height in the vertical middle and draws on its baseline.
    const double baseline = (height() - fm.height()) / 2 + fm.ascent();
    painter.setFont(requiredFont());
    painter.setPen(AppColors::ink());
    painter.drawText(QPointF(0, baseline), text);
    painter.setFont(starFont());
    painter.setPen(AppColors::danger());
    // The star starts right after the text actually drawn, so after an elided text it follows the
    // ellipsis rather than the right edge.
    painter.drawText(QPointF(fm.horizontalAdvance(text), baseline), kStar);
}

// ---- OneLine

OneLine::OneLine(const QString& text, TextStyle style, QWidget* parent) : KitText(text, std::move(style), parent) {
    // One line scaled down to the width it gets; with a fixed vertical policy the row height never
    // changes.
    setFit(Fit::Shrink);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// ---- KpiTile

KpiTile::KpiTile(const QString& label, const QString& value, const QString& sub, std::optional<double> change,
                 const Icon& icon, Tone tone, QWidget* parent)
    : QWidget(parent) {
    // The tile's parts are laid out in content, which is then wrapped in an AppCard with 12
    // padding on each side.
    auto* content = new QWidget;
    auto* box = column(content);
    auto* top = new QHBoxLayout;
    top->setSpacing(0);
    top->addWidget(new IconBadge(icon, tone, 26, content));
    top->addSpacing(8);
    m_label = new KitText(label, TextStyle{11, 700, 0.5, 0, &AppColors::muted}, content);
    // Upper-casing happens in KitText on the shown text, after translation.
    m_label->setUpperCase(true);
    m_label->setFit(KitText::Fit::Elide);
    top->addWidget(m_label, 1);
    // The badge is always built and only hidden when there is no change, so setChange can show it
    // later; value_or(0) fills it while hidden.
    m_change = new ChangeBadge(change.value_or(0), content);
    m_change->setVisible(change.has_value());
    top->addWidget(m_change);
    box->addLayout(top);
    box->addSpacing(8);
    m_value = new KitText(value, TextStyle{20, 800, -0.4, 0, &AppColors::ink}, content);
    // The figure is data, so it is not translated; Shrink scales a long figure down rather than
    // eliding digits.
    m_value->setTranslated(false);
    m_value->setFit(KitText::Fit::Shrink);
    box->addWidget(m_value);
    m_sub = new KitText(sub, mutedStyle(12), content);
    m_sub->setFit(KitText::Fit::Elide);
    box->addSpacing(2);
    box->addWidget(m_sub);
    // Runs the same hiding rule as later calls, so an empty sub takes no height from the start.
    setSub(sub);
    auto* outer = column(this);
    outer->addWidget(new AppCard(content, CardOptions{{12, 12, 12, 12}, {}, {}}, this));
}

void KpiTile::setValue(const QString& value) { m_value->setText(value); }

void KpiTile::setSub(const QString& sub) {
    m_sub->setText(sub);
    m_sub->setVisible(!sub.isEmpty());
}

// With no value the badge is reset to 0 and hidden; with one it is updated and shown.
void KpiTile::setChange(std::optional<double> change) {
    m_change->setPercent(change.value_or(0));
    m_change->setVisible(change.has_value());
}

// ---- StatTile

StatTile::StatTile(const Icon& icon, const QString& value, const QString& label, const QString& sub, Tone tone,
                   ColorFn valueColor, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent) {
    auto* content = new QWidget;
    auto* box = column(content);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new ToneSquare(icon, tone, content));
    // An empty valueColor falls back to the ink getter, as InfoRow does.
    m_value =
        new KitText(value, TextStyle{20, 700, -0.3, 0, valueColor ? valueColor : ColorFn(&AppColors::ink)}, content);
    m_value->setTranslated(false);
    // Tabular figures give every digit the same width, so a changing value does not make the line
    // jitter.
    m_value->setTabular(true);
    m_value->setFit(KitText::Fit::Shrink);
    top->addWidget(m_value, 1);
    box->addLayout(top);
    box->addSpacing(8);
    m_label = new KitText(label, TextStyle{12.5, 400, 0, 0, &AppColors::inkSoft}, content);
    // The label wraps to at most two lines, the second one cut with an ellipsis.
    m_label->setMaxLines(2);
    box->addWidget(m_label);
    m_sub = new KitText(sub, mutedStyle(12), content);
    m_sub->setMaxLines(2);
    m_sub->setVisible(!sub.isEmpty());
    box->addWidget(m_sub);
    // The stretch keeps the parts at the top when the card is given more height than they need.
    box->addStretch(1);
    auto* outer = column(this);
    // The tap callback goes to the card, so the whole card is the tap target.
    m_card = new AppCard(content, CardOptions{{14, 14, 14, 12}, std::move(onTap), {}}, this);
    outer->addWidget(m_card);
}

void StatTile::setValue(const QString& value) { m_value->setText(value); }

}  // namespace kasro

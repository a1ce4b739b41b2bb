/*
 * Shared pieces for stock screens: a scrolling titled sheet body, input validators, expiry tones,
 * a two-line row, a total bar, a filter chip row, stock-move rows and a loading list. The two-line
 * row exists both as a widget (TwoLine) and as static measure and paint functions.
 * MoveTile::painter wires those functions into a RowPainter, and LiveList calls it for each row of
 * a RowList. LiveList gets answers through LiveView, keeps its rows behind m_rows, and caches row
 * heights per width. It clears that cache whenever the rows or the language change.
 */
#include "widgets/stock_kit.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_map>

#include "app_state/session.h"
#include "core/detached_task.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/look.h"
#include "widgets/pull_refresh.h"

namespace kasro {

// ---- SheetBody

SheetBody::SheetBody(const QString& title, const QList<QWidget*>& children, QWidget* parent) : QScrollArea(parent) {
    // The frame is removed and background filling is switched off on the area, its viewport and
    // the inner widget, so whatever is behind the sheet shows through. widgetResizable makes the
    // inner column follow the viewport's width.
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    auto* inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(20, 8, 20, 20);
    col->setSpacing(12);
    m_title = new KitText(title, TextStyle{20, 700, 0, 0, &AppColors::ink});
    col->addWidget(m_title);
    for (QWidget* child : children) col->addWidget(child);
    setWidget(inner);
}

// Reports the inner widget's hint with 2 px added to its height. With no widget set, QSize() is
// (−1, −1), so the result is (−1, 1).
QSize SheetBody::sizeHint() const {
    const QSize inner = widget() ? widget()->sizeHint() : QSize();
    return {inner.width(), inner.height() + 2};
}

// ---- numbers typed into fields

double numOf(const QLineEdit* edit) { return edit ? numOf(edit->text()) : 0; }

// One shared validator is created on first use and then reused by every field. It checks
// characters only (digits and dots), not the shape of the number.
const QValidator* decimalInput() {
    static const auto* filter = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")));
    return filter;
}

// The same as decimalInput, with the minus sign also allowed in any position.
const QValidator* signedDecimalInput() {
    static const auto* filter = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.\\-]*")));
    return filter;
}

// The context is not read, so every list gets the same fixed margins, including 150 px below its
// last row.
QMargins fabListPadding(const QWidget*) {
    // A desktop window has no safe area at the bottom.
    return {12, 8, 12, 150};
}

// ---- expiry

Tone expiryTone(std::optional<qint64> daysLeft, qint64 alertDays) {
    // With no date the tone is neutral, and once the day is past it is bad. The warning window
    // includes its limit: with alertDays 30, a value of 30 or 0 gives warn, 31 gives ok and −1
    // gives bad.
    if (!daysLeft) return Tone::neutral;
    if (*daysLeft < 0) return Tone::bad;
    if (*daysLeft <= alertDays) return Tone::warn;
    return Tone::ok;
}

// The alert window comes from the session's setting.
Tone expiryTone(std::optional<qint64> daysLeft) { return expiryTone(daysLeft, Session::instance().expiryAlertDays()); }

// ---- TwoLine

TwoLine::TwoLine(const QString& title, const QString& subtitle, QWidget* trailing, ColorFn titleColor, QWidget* parent)
    : QWidget(parent), m_trailing(trailing) {
    // The title stays on one elided line. The subtitle wraps to at most two lines and is hidden
    // when empty, so it leaves no gap. The text column takes all the stretch, and the trailing
    // widget keeps its own width, centred vertically at the right.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    m_title = new KitText(title, TextStyle{14.5, 700, 0, 0, titleColor ? titleColor : ColorFn(&AppColors::ink)});
    m_title->setFit(KitText::Fit::Elide);
    m_subtitle = new KitText(subtitle, TextStyle{12.5, 400, 0, 0, &AppColors::muted});
    m_subtitle->setFit(KitText::Fit::Wrap);
    m_subtitle->setMaxLines(2);
    m_subtitle->setVisible(!subtitle.isEmpty());
    col->addWidget(m_title);
    col->addWidget(m_subtitle);
    row->addLayout(col, 1);
    if (m_trailing) row->addWidget(m_trailing, 0, Qt::AlignVCenter);
}

void TwoLine::setTitle(const QString& title) { m_title->setText(title); }

// Visibility follows the text, so clearing the subtitle also removes its line.
void TwoLine::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void TwoLine::setTranslated(bool title, bool subtitle) {
    m_title->setTranslated(title);
    m_subtitle->setTranslated(subtitle);
}

namespace {

// Each font is built once and shared, so measuring and painting always agree. The sizes match the
// TwoLine widget (14.5/700 and 12.5/400), and the change font matches MoveTile's change text
// (15/800).
const QFont& titleFont() {
    static const QFont f = uiFont(14.5, 700);
    return f;
}
const QFont& subtitleFont() {
    static const QFont f = uiFont(12.5, 400);
    return f;
}
const QFont& changeFont() {
    static const QFont f = uiFont(15, 800);
    return f;
}

// Whether the subtitle fits on one line. Shaping a line is dear (a list sizes thousands of rows),
// so the characters' own advances, read once, decide when the line is clearly shorter: kerning and
// ligatures move a line by far less than the margin. Near the edge, and for characters outside
// Latin-1 (other scripts are shaped as a whole), the line is shaped.
bool subtitleFits(const QString& text, int width) {
    // Built once on first call. −1 marks a character whose width must not be taken from the table.
    static const std::array<qreal, 256> advances = [] {
        std::array<qreal, 256> out{};
        const QFontMetricsF fm(subtitleFont());
        for (int c = 0; c < 256; ++c)
            // Controls and the soft hyphen are shaped away or break the line: never read from here.
            out[size_t(c)] = c < 0x20 || (c >= 0x7f && c < 0xa0) || c == 0xad ? -1 : fm.horizontalAdvance(QChar(c));
        return out;
    }();
    qreal sum = 0;
    bool known = true;
    for (const QChar c : text) {
        // Anything above Latin-1 also reads −1, which sends the whole text to full shaping.
        const qreal a = c.unicode() < 256 ? advances[c.unicode()] : -1;
        if (a < 0) {
            known = false;
            break;
        }
        sum += a;
    }
    // The quick answer adds 2 px plus 5% to the summed advances and only ever says yes. For
    // example, a sum of 200 needs a width of at least 212; at 205 the text is shaped instead.
    if (known && sum + 2 + sum * 0.05 <= width) return true;
    return QFontMetrics(subtitleFont()).horizontalAdvance(text) <= width;
}

// The subtitle broken into at most two lines, the second cut with an ellipsis.
QStringList twoLines(const QString& text, int width) {
    // An empty subtitle or a width of zero or less gives no lines, so paintedHeight then adds no
    // subtitle height at all.
    if (text.isEmpty() || width <= 0) return {};
    if (subtitleFits(text, width)) return {text};
    const QFontMetrics fm(subtitleFont());
    // Only the first line is laid out, to find where it breaks at this width. The rest is trimmed
    // and elided to that width as the second line; if nothing remains, there is just one line.
    QTextLayout layout(text, subtitleFont());
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    const int cut = first.textLength();
    const QString rest = text.mid(cut).trimmed();
    QStringList out{text.left(cut).trimmed()};
    if (!rest.isEmpty()) out << fm.elidedText(rest, Qt::ElideRight, width);
    return out;
}

// The trailing figures repeat ("+12", "-3"): each is measured once.
int trailingWidth(const QString& text) {
    // An empty figure takes no width, so the text gets the whole rect.
    if (text.isEmpty()) return 0;
    static QHash<QString, int> known;
    if (const auto it = known.constFind(text); it != known.constEnd()) return *it;
    // The cache is emptied once it reaches 4096 entries, which bounds its size. Each width
    // includes a 10 px gap between the text and the figure.
    if (known.size() >= 4096) known.clear();
    const int w = QFontMetrics(changeFont()).horizontalAdvance(text) + 10;
    known.insert(text, w);
    return w;
}

}  // namespace

// This mirrors the geometry of paint. The height is the title height, plus a 2 px gap and the
// subtitle lines when there are any. For example, a title of 20 and two subtitle lines of 17 give
// 20 + 2 + 34 = 56.
int TwoLine::paintedHeight(const Lines& lines, int width) {
    const int textW = width - trailingWidth(lines.trailing);
    const int titleH = QFontMetrics(titleFont()).height();
    const int subLines = int(twoLines(lines.subtitle, textW).size());
    return titleH + (subLines > 0 ? 2 + subLines * QFontMetrics(subtitleFont()).height() : 0);
}

// The block is centred vertically in the rect. qMax stops it from rising above the top edge when
// the rect is shorter than the block.
void TwoLine::paint(QPainter& p, const QRect& rect, const Lines& lines) {
    const int trailW = trailingWidth(lines.trailing);
    const QRect text = rect.adjusted(0, 0, -trailW, 0);
    const int titleH = QFontMetrics(titleFont()).height();
    const QStringList sub = twoLines(lines.subtitle, text.width());
    const int subH = QFontMetrics(subtitleFont()).height();
    const int whole = titleH + (sub.isEmpty() ? 0 : 2 + int(sub.size()) * subH);
    int y = rect.top() + qMax(0, (rect.height() - whole) / 2);
    p.setFont(titleFont());
    p.setPen(lines.titleColor.isValid() ? lines.titleColor : AppColors::ink());
    p.drawText(QRect(text.left(), y, text.width(), titleH), Qt::AlignLeft | Qt::AlignVCenter,
               // Titles are names: two sizes of one product still differ at their ends when cut.
               QFontMetrics(titleFont()).elidedText(lines.title, Qt::ElideMiddle, text.width()));
    // This is the same 2 px gap that paintedHeight counts.
    y += titleH + 2;
    p.setFont(subtitleFont());
    p.setPen(AppColors::muted());
    for (const QString& line : sub) {
        p.drawText(QRect(text.left(), y, text.width(), subH), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += subH;
    }
    if (trailW > 0) {
        p.setFont(changeFont());
        p.setPen(lines.trailingColor.isValid() ? lines.trailingColor : AppColors::ink());
        // The figure is right-aligned across the whole rect, so it lands in the strip that was
        // taken from the text width.
        p.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, lines.trailing);
    }
}

// ---- TotalBar

TotalBar::TotalBar(const QString& label, const QString& value, ColorFn background, ColorFn valueColor, QWidget* parent)
    : QWidget(parent) {
    // The label takes the stretch and elides. The value keeps its full width on the right,
    // untranslated, with even-width digits, and is clipped rather than elided. The whole row sits
    // in an AppCard, with teal50 as the default background.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_label = new KitText(label, TextStyle{14.5, 700, 0, 0, &AppColors::ink});
    m_label->setFit(KitText::Fit::Elide);
    m_value = new KitText(value, TextStyle{17, 800, 0, 0, valueColor ? valueColor : ColorFn(&AppColors::teal800)});
    m_value->setTranslated(false);
    m_value->setTabular(true);
    m_value->setFit(KitText::Fit::Clip);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_label, 1);
    row->addWidget(m_value, 0);
    m_card = new AppCard(
        inner, CardOptions{.insets = {16, 14, 16, 14}, .color = background ? background : ColorFn(&AppColors::teal50)});
    outer->addWidget(m_card);
}

void TotalBar::setValue(const QString& value) { m_value->setText(value); }

// ---- FilterChipsRow

FilterChipsRow::FilterChipsRow(Options options, QString selected, std::function<void(const QString&)> onSelected,
                               QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_selected(std::move(selected)),
      m_onSelected(std::move(onSelected)) {
    // One chip is made per option, in order. chip() and sync() depend on m_chips[i] matching
    // m_options[i].
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const auto& [key, label] : m_options) {
        auto* chip = new ChoiceChip(QString());
        chip->setCheckable(true);
        // A click toggles the chip's checked state by itself. sync puts it back from m_selected,
        // so a chip only shows as chosen after the owner calls setSelected.
        connect(chip, &QAbstractButton::clicked, this, [this, key = key] {
            sync();  // what is chosen is the owner's to say
            if (m_onSelected) m_onSelected(key);
        });
        row->addWidget(chip);
        m_chips << chip;
    }
    row->addStretch(1);
    auto* scroll = new QScrollArea;
    scroll->setWidget(strip);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The row is one fixed 36 px strip that scrolls sideways when the chips overflow.
    scroll->setFixedHeight(36);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setAutoFillBackground(false);
    outer->addWidget(scroll);
    onLangChanged(this, [this] { sync(); });
    sync();
}

void FilterChipsRow::setSelected(const QString& key) {
    m_selected = key;
    sync();
}

// Searches by key and returns null when no option has it.
ChoiceChip* FilterChipsRow::chip(const QString& key) const {
    for (int i = 0; i < m_options.size(); ++i)
        if (m_options[i].first == key) return m_chips[i];
    return nullptr;
}

void FilterChipsRow::setOptions(Options options) {
    // Chips are never rebuilt, so a list with a different count is ignored, as is an equal one.
    // The selected key is kept as it is.
    if (options.size() != m_options.size() || options == m_options) return;
    m_options = std::move(options);
    sync();
}

// Labels are translated again on each call, and updateGeometry lets the row re-measure chips whose
// text changed.
void FilterChipsRow::sync() {
    for (int i = 0; i < m_options.size(); ++i) {
        m_chips[i]->setText(kasro::tr(m_options[i].second));
        m_chips[i]->setChecked(m_options[i].first == m_selected);
        m_chips[i]->updateGeometry();
    }
}

// ---- MoveTile

namespace {
QString reasonOf(const Json& move) { return asStr(fieldOf(move, "reason")); }
double deltaOf(const Json& move) { return asDouble(fieldOf(move, "qty_delta")); }
// Moves share few days: each date text is read once.
QString dayOf(const Json& move) {
    const Json& date = fieldOf(move, "date");
    if (!date.is_string()) return dayText(date);
    static std::unordered_map<std::string, QString> known;
    const std::string& key = date.get_ref<const std::string&>();
    if (const auto it = known.find(key); it != known.end()) return it->second;
    if (known.size() >= 4096) known.clear();
    return known.emplace(key, dayText(date)).first->second;
}
}  // namespace

// With showName set, the row is titled by the product name, and the reason moves to the subtitle.
QString MoveTile::title(const Json& move, bool showName) {
    if (showName) return asStr(fieldOf(move, "name"));
    return kasro::tr(moveReasonLabel(reasonOf(move)));
}

// The parts are joined with " · ". For example, with showName set, batch "B12" and ref "INV-4",
// the subtitle reads "<reason label> · <day> · Batch B12 · INV-4".
QString MoveTile::subtitle(const Json& move, bool showName) {
    const QString reason = reasonOf(move);
    QStringList parts;
    if (showName) parts << kasro::tr(moveReasonLabel(reason));
    parts << dayOf(move);
    const QString batch = asStr(fieldOf(move, "batch_no")).trimmed();
    if (!batch.isEmpty()) parts << kasro::tr(QStringLiteral("Batch")) + QLatin1Char(' ') + batch;
    // Only a ref that repeats the stored reason is left out ("Stock count" stays under "adjust").
    const QString ref = asStr(fieldOf(move, "ref"));
    if (!ref.isEmpty() && ref != reason) parts << ref;
    return parts.join(QStringLiteral(" · "));
}

// Only a positive delta gets a "+" in front. Zero and negative values appear exactly as Fmt::qty
// formats them.
QString MoveTile::change(const Json& move) {
    const double d = deltaOf(move);
    const QString n = Fmt::qty(Json(d));
    return d > 0 ? QStringLiteral("+") + n : n;
}

QColor MoveTile::changeColor(const Json& move) {
    // A negative delta is drawn in red ink; zero and positive deltas are drawn in teal.
    return deltaOf(move) < 0 ? AppColors::redInk() : AppColors::teal800();
}

TwoLine::Lines MoveTile::linesOf(const Json& move, bool showName) {
    return {title(move, showName), subtitle(move, showName), change(move), AppColors::ink(), changeColor(move)};
}

RowPainter MoveTile::painter(bool showName) {
    // Sizing reads only what moves the height: the subtitle and the change beside it.
    return {.height =
                [showName](const Json& row, int width) {
                    // The title always takes one line, whatever its text, so its height needs no
                    // reading.
                    return TwoLine::paintedHeight({.subtitle = subtitle(row, showName), .trailing = change(row)},
                                                  width);
                },
            .paint = [showName](QPainter& p, const QRect& content, const Json& row,
                                const RowPaintState&) { TwoLine::paint(p, content, linesOf(row, showName)); },
            .insets = {14, 12, 14, 12}};
}

MoveTile::MoveTile(const Json& move, bool showName, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The colour function captures its own copy of the move and reads the colour from it whenever
    // the colour is asked for.
    m_change = new KitText(change(move), TextStyle{15, 800, 0, 0, [move] { return changeColor(move); }});
    m_change->setTranslated(false);
    m_change->setTabular(true);
    m_change->setFit(KitText::Fit::Clip);
    m_line = new TwoLine(QString(), QString(), m_change);
    m_line->setTranslated(false, false);  // the pieces are translated as they are joined
    auto fill = [this, move, showName] {
        m_line->setTitle(title(move, showName));
        m_line->setSubtitle(subtitle(move, showName));
    };
    // The same fill runs again on each language change, so the reason label and "Batch" follow the
    // language.
    fill();
    onLangChanged(this, fill);
    outer->addWidget(new AppCard(m_line, CardOptions{.insets = {14, 12, 14, 12}}));
}

// ---- LiveList

LiveList::LiveList(Loader loader, RowPainter painter, QWidget* header, LiveListOptions options, QWidget* parent)
    : QWidget(parent), m_painter(std::move(painter)), m_options(std::move(options)), m_header(header) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_list = new RowList;
    m_list->setInsets(m_options.padding);
    // The header and the empty-state box are placed into the list, which later shows them before
    // or after the rows.
    if (m_header) RowList::park(m_header, m_list);
    m_emptyBox = new QWidget;
    auto* emptyCol = new QVBoxLayout(m_emptyBox);
    emptyCol->setContentsMargins(0, 40, 0, 0);
    m_empty = new EmptyState(m_options.emptyIcon, m_options.emptyTitle, m_options.emptyMessage);
    emptyCol->addWidget(m_empty);
    RowList::park(m_emptyBox, m_list);

    // Heights are asked again on every layout; each row's is worked out once per width and answer.
    m_list->setRowHeight([this](int row, int width) {
        // The whole cache is reset when the width changes or its size no longer matches the row
        // count, as it does after apply or the language handler clears it. An entry of −1 means
        // the row has not been measured yet.
        if (width != m_heightsWidth || m_heights.size() != m_rows->size()) {
            m_heights.assign(m_rows->size(), -1);
            m_heightsWidth = width;
        }
        int& known = m_heights[size_t(row)];
        if (known < 0) {
            const QMargins in = m_painter.insets;
            // The painter is given the width left after the card insets and the serial column,
            // which is sized from the row count plus 4 px.
            const int column = int(std::ceil(serialW())) + 4;
            const int content = m_painter.height
                                    ? m_painter.height((*m_rows)[size_t(row)], width - in.left() - in.right() - column)
                                    : 40;
            // The added 8 is the gap that the row painter cuts off each card's bottom. For
            // example, content 44 with insets of 12 and 12 gives 44 + 24 + 8 = 76. Without a
            // height function, the content is 40.
            known = content + in.top() + in.bottom() + 8;
        }
        return known;
    });
    // The rows' texts change with the language, and with them the lines a row takes.
    onLangChanged(this, [this] {
        m_heights.clear();
        m_list->relayout();
    });
    m_list->setRowPainter([this](QPainter& p, const QRect& rect, int row, const RowPaintState& state) {
        const QRect card = rect.adjusted(0, 0, 0, -8);
        // Serial numbers are shown starting from 1. The returned rect is the card's content area,
        // which is then given to the row painter.
        const QRect content = paintCardRow(p, card, row + 1, serialW(), m_painter.insets, state.hover);
        if (m_painter.paint) m_painter.paint(p, content, (*m_rows)[size_t(row)], state);
    });
    m_list->setOnTap([this](int row) {
        // Taps beyond the current rows are ignored.
        if (m_options.onTap && row < int(m_rows->size())) m_options.onTap((*m_rows)[size_t(row)], row);
    });
    // LiveView runs the loader and passes each answer to apply, which must run before heights or
    // painting can read m_rows.
    m_view = new LiveView<Json>(std::move(loader), m_list, [this](const Json& answer) { apply(answer); });
    // A pull starts a reload that is not awaited.
    new PullToRefresh(m_list, [this] { startDetached(reload()); });
    box->addWidget(m_view);
    // Whenever the wide state changes, the cap is 0 once maxContentWidth reaches kFullWidth, and
    // kNarrowContentCap otherwise.
    onWideChanged(m_list,
                  [this](bool) { m_list->setCap(maxContentWidth(m_list) >= kFullWidth ? 0 : kNarrowContentCap); });
}

void LiveList::setLoader(Loader loader) { m_view->setLoader(std::move(loader)); }

QCoro::Task<> LiveList::reload() { return m_view->reload(false); }

double LiveList::serialW() const { return serialWidth(qint64(m_rows->size())); }

// An array made only of objects is used in place. Any other answer is converted by asList into
// m_picked, and m_rows points there. An empty array counts as records and gives n = 0, so the
// empty-state box follows. The height cache is cleared, the header goes before the rows, and
// m_onData then gets the rows.
void LiveList::apply(const Json& answer) {
    const bool records =
        answer.is_array() && std::all_of(answer.begin(), answer.end(), [](const Json& row) { return row.is_object(); });
    m_picked = records ? Json::array() : asList(answer);
    m_rows = records ? &answer : &m_picked;
    m_heights.clear();
    std::vector<RowListItem> before;
    if (m_header) before.push_back({.widget = m_header});
    std::vector<RowListItem> after;
    const int n = static_cast<int>(m_rows->size());
    if (n == 0) after.push_back({.widget = m_emptyBox});
    m_list->setContent(std::move(before), n, std::move(after));
    if (m_onData) m_onData(*m_rows);
}

}  // namespace kasro

/*
 * Builds a list page from one ListPageSetup: a top area (heading, chips, day range, search) over a
 * RowList fed page by page by a PagedView. Chip, range and search input updates m_query, and
 * restart() reloads only when queryKey() differs from m_shownKey. Each delivered page goes through
 * _apply, which places the totals, empty state, header band and footer around the rows and reports
 * onData. followWidth, run through onWideChanged, switches the rows between narrow cards and wide
 * rows (m_rowsWide), rearranges the same top widgets and keeps the top row through m_keepTop and
 * keepTopRow. A QStackedLayout lets showOther swap the list for another widget while the top
 * stays.
 */
#include "widgets/list_page.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "app_state/session.h"
#include "core/theme.h"
#include "core/tr.h"
#include "widgets/choice_chip.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_views.h"
#include "widgets/layout.h"
#include "widgets/range_chips.h"
#include "widgets/row_list.h"
#include "widgets/screen_table.h"
#include "widgets/search_field.h"
#include "widgets/shell_nav.h"

namespace kasro {

namespace {

// Spacing on the wide top and the fixed width of the search when it shares a line.
constexpr int kGap = 12;
constexpr int kWideSearch = 300;
// Height of the wide column header band and of every wide row in cells mode.
constexpr int kHeaderBand = 40;
constexpr int kColumnRow = 52;
const QMargins kNarrowTop{12, 10, 12, 8};
const QMargins kWideTop{22, 20, 22, 12};
// Only the bottom is used: it is added to each narrow row's height and cut from its rect before
// painting, which leaves an 8 px gap between cards.
const QMargins kCardRowGap{0, 0, 0, 8};

// One card around all rows: rounded at the first and last, a divider between. A middle row's share
// of the card is a plain panel with the two side lines, filled without tracing a curve.
void paintCardPiece(QPainter& p, const QRect& r, bool first, bool last) {
    // The end pieces trace a rounded rect stretched one radius past the open side and clip it to
    // r, so only the outer corners curve and the side strokes line up with the middle pieces.
    if (first || last) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        const double radius = 12;
        // The 0.5 insets put the 1 px stroke on pixel centres. For a first piece the bottom
        // reaches 12 px below r, where the clip hides it.
        card.addRoundedRect(QRectF(r).adjusted(0.5, first ? 0.5 : -radius, -0.5, last ? -0.5 : radius), radius, radius);
        p.setClipRect(r);
        p.fillPath(card, AppColors::panel());
        p.setPen(QPen(AppColors::line(), 1));
        p.drawPath(card);
        p.restore();
    } else {
        p.fillRect(r, AppColors::panel());
        // QRect::right() is left + width - 1, so the two side lines sit on the rect's outermost
        // columns, like the stroke of the end pieces.
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), AppColors::line());
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), AppColors::line());
    }
    // The divider runs along the last pixel row of r, one pixel in from each side so the side
    // lines stay unbroken.
    if (!last) p.fillRect(QRect(r.left() + 1, r.bottom(), r.width() - 2, 1), AppColors::line());
}

}  // namespace

void paintListCard(QPainter& painter, const QRect& rect, bool first, bool last) {
    paintCardPiece(painter, rect, first, last);
}

// The setup is moved into m_setup, and every lambda below reads it through this.
ListPage::ListPage(ListPageSetup setup, QWidget* parent) : PageFrame(setup.title, parent), m_setup(std::move(setup)) {
    // The first chip and the first range start out chosen, so the first query already names them.
    if (!m_setup.chips.isEmpty()) m_query.chip = m_setup.chips.first().key;
    if (m_setup.ranges && !m_setup.ranges->isEmpty()) m_query.range = m_setup.ranges->first();

    auto* col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // The top: the same widgets on both widths, arranged by arrange().
    m_top = new QWidget;
    // An ignored horizontal policy keeps the top from forcing the page wider. arrangementFor
    // decides the line breaks from the width instead.
    m_top->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QList<QWidget*> actions;
    if (!m_setup.add.label.isEmpty()) {
        // run is checked at click time, so a setup without one gives a button that does nothing.
        m_add = new WebButton(m_setup.add.label, m_setup.add.icon, [this] {
            if (m_setup.add.run) m_setup.add.run(this);
        });
        actions << m_add;
    }
    m_head = new PageHead(m_setup.title, m_setup.subtitle, actions, QMargins(0, 0, 0, 4), m_top);
    if (!m_setup.chips.isEmpty()) {
        m_chipsBox = new QWidget(m_top);
        auto* row = new QHBoxLayout(m_chipsBox);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        for (const ListChip& c : m_setup.chips) {
            auto* chip = new ChoiceChip(c.label);
            if (!c.glyph.isEmpty()) chip->setGlyph(c.glyph);
            chip->setCheckable(true);
            // The key stored as a property is how chip() and syncList find each chip.
            chip->setProperty("listChip", c.key);
            const QString key = c.key;
            connect(chip, &QAbstractButton::clicked, this, [this, key] { setChip(key); });
            row->addWidget(chip);
            m_chips << chip;
        }
    }
    if (m_setup.ranges) {
        m_rangeChips = new RangeChips(
            m_query.range, *m_setup.ranges, [this](const DateRangeChoice& c) { setRange(c); }, m_top);
    }
    if (!m_setup.searchHint.isEmpty()) {
        m_search = new SearchField(m_setup.searchHint);
        m_search->setParent(m_top);
        connect(m_search, &SearchField::changed, this, [this](const QString& q) { setSearch(q); });
    }
    // Called once all the top's inputs are children of m_top.
    webDensity(m_top);
    col->addWidget(m_top);

    // The rows, with the totals, the empty state and the wide header band on items around them.
    m_rows = new RowList;
    m_rows->setObjectName(m_setup.id + QStringLiteral("Rows"));
    m_rows->setInsets(QMargins(12, 0, 12, 20));
    m_emptyBox = new QWidget;
    {
        auto* box = new QVBoxLayout(m_emptyBox);
        box->setContentsMargins(0, 0, 0, 0);
        m_empty = new EmptyState(m_setup.emptyIcon, m_setup.emptyTitle, QStringLiteral("-"));
        m_empty->messageLabel()->setTranslated(false);
        box->addWidget(new AppCard(m_empty, CardOptions{.insets = QMargins(16, 24, 16, 24)}));
    }
    RowList::park(m_emptyBox, m_rows);
    for (QWidget* w : {m_setup.narrowTotals, m_setup.wideTotals}) {
        if (w) RowList::park(w, m_rows);
    }
    // Wide rows have a fixed height. A narrow row is measured from its record: width 400 with
    // insets 12 and 12 and serialW 20 gives content 400-24-20-4 = 352, clamped at 0, then the top
    // and bottom insets and the 8 px gap are added. An index outside the data gives 40.
    m_rows->setRowHeight([this](int i, int width) {
        if (m_rowsWide) return m_setup.cells ? kColumnRow : m_setup.wide.height;
        if (i < 0 || size_t(i) >= m_data.rows().size()) return 40;
        const QMargins in = m_setup.narrow.insets;
        const int content = width - in.left() - in.right() - int(m_data.serialW()) - 4;
        return m_setup.narrow.height(m_data.rows()[size_t(i)], std::max(0, content)) + in.top() + in.bottom() +
               kCardRowGap.bottom();
    });
    m_rows->setRowPainter([this](QPainter& p, const QRect& r, int i, const RowPaintState& s) {
        if (i < 0 || size_t(i) >= m_data.rows().size()) return;
        const Json& row = m_data.rows()[size_t(i)];
        // Serials count from 1 over the whole list: offset 100 and i 0 give 101. In cells mode no
        // row is first, because the header band paints the card's rounded top.
        const ListRowPlace place{.serial = m_data.offset + i + 1,
                                 .serialW = m_data.serialW(),
                                 .first = i == 0 && !m_setup.cells,
                                 .last = size_t(i) + 1 == m_data.rows().size()};
        if (!m_rowsWide) {
            const QRect content =
                paintCardRow(p, r - kCardRowGap, place.serial, place.serialW, m_setup.narrow.insets, s.hover);
            if (m_setup.narrow.paint) m_setup.narrow.paint(p, content, row, s);
            return;
        }
        if (m_setup.cells) {
            // Rows in cells mode are never the first piece: the band above starts the card.
            paintCardPiece(p, r, false, place.last);
            if (s.hover) {
                QColor overlay = AppColors::ink();
                overlay.setAlphaF(0.04);
                // The hover tint is inset one pixel at the sides and bottom, so the side lines and
                // the divider keep their colour.
                p.fillRect(r.adjusted(1, 0, -1, -1), overlay);
            }
            // Cells get 14 px of padding on each side and leave the bottom pixel row to the
            // divider.
            paintWebCells(p, m_setup.columns, m_setup.cells(row, place.serial), QRectF(r.adjusted(14, 0, -14, -1)));
        } else if (m_setup.wide.paint) {
            m_setup.wide.paint(p, r, row, place, s);
        }
    });
    m_rows->setOnTap([this](int i) { open(i); });

    // Without a loader the view starts from an empty Loader.
    PagedView::Loader first = m_setup.loader ? m_setup.loader(m_query) : PagedView::Loader{};
    m_view = new PagedView(
        std::move(first), m_rows, [this](const PagedData& d) { _apply(d); }, m_setup.pageSize, m_setup.id, true);
    m_view->setScrollArea(m_rows);
    // The initial query counts as shown, so restart() with an unchanged query does nothing.
    m_shownKey = queryKey();

    m_otherHolder = new QWidget;
    auto* otherCol = new QVBoxLayout(m_otherHolder);
    otherCol->setContentsMargins(0, 0, 0, 0);
    auto* stackBox = new QWidget;
    m_stack = new QStackedLayout(stackBox);
    m_stack->addWidget(m_view);
    m_stack->addWidget(m_otherHolder);
    // Stretch 1 gives the stack all the height below the top.
    col->addWidget(stackBox, 1);

    connect(&Session::instance(), &Session::changed, this, [this] { sync(); });
    onWideChanged(this, [this](bool) { followWidth(); });
    // set = true makes this differ from the default m_arranged, so the first narrow arrangement is
    // not skipped by the equality check in arrange().
    arrange(Arrangement{.set = true});
    // The page's own retranslate() and sync() run when the page deriving from this one is built.
    retranslateList();
    syncList();
}

bool ListPage::wide() const { return isWideLayout(this); }

QString ListPage::queryKey() const {
    // The chip is part of the key only when chips filter, so with chipsFilter false a chip change
    // gives the same key and restart() returns early. The key has the form "chip|range
    // label|from|to|search".
    return (m_setup.chipsFilter ? m_query.chip : QString()) + QLatin1Char('|') + m_query.range.label +
           QLatin1Char('|') + m_query.range.fromYmd() + QLatin1Char('|') + m_query.range.toYmd() + QLatin1Char('|') +
           m_query.q;
}

ChoiceChip* ListPage::chip(const QString& key) const {
    for (ChoiceChip* c : m_chips) {
        // Returns the first chip with the key, or nullptr for an unknown key.
        if (c->property("listChip").toString() == key) return c;
    }
    return nullptr;
}

void ListPage::setChip(const QString& key, bool report) {
    m_query.chip = key;
    // The checked marks follow the new key before any reload or report.
    syncList();
    if (!report) return;
    // restart() is still needed here: it does nothing unless the key changed.
    if (m_setup.chipsFilter) restart();
    if (m_setup.onChip) m_setup.onChip(key);
}

void ListPage::setRange(const DateRangeChoice& range) {
    m_query.range = range;
    // Keeps the range chips in step when the range is set from code.
    if (m_rangeChips) m_rangeChips->setValue(range);
    restart();
}

void ListPage::setSearch(const QString& q) {
    const QString t = q.trimmed();
    // Text set from code reports nothing, so this does not come back here.
    if (m_search && m_search->text().trimmed() != t) m_search->setText(t);
    // Search text that differs only in surrounding spaces ("rent " against "rent") neither
    // restarts nor reloads.
    if (t == m_query.q) return;
    m_query.q = t;
    restart();
}

void ListPage::setSearchShown(bool shown) {
    m_searchShown = shown;
    if (m_search) m_search->setVisible(shown);
    // The search takes part in the wide line breaks, so the top is arranged again.
    followWidth();
}

void ListPage::showOther(QWidget* other) {
    // The previous widget is hidden, not removed from the holder. m_other is a QPointer, so a
    // deleted widget reads as null here. Passing the current widget again only shows it.
    if (other != m_other) {
        if (m_other) m_other->hide();
        m_other = other;
        if (other) m_otherHolder->layout()->addWidget(other);
    }
    if (other) other->show();
    // Index 0 is the paged list and index 1 the holder of the other widget.
    m_stack->setCurrentIndex(other ? 1 : 0);
}

// A new query discards the list and starts again on its first page.
void ListPage::restart() {
    const QString key = queryKey();
    // An unchanged query keeps the list, and a new one drops any pending top-row restore, since
    // its rows are other records.
    if (key == m_shownKey) return;
    m_shownKey = key;
    m_keepTop = -1;
    if (m_setup.loader) m_view->restart(m_setup.loader(m_query));
    if (m_setup.onData) m_setup.onData(m_data, m_query);
    if (m_setup.emptyMessage) m_empty->messageLabel()->setText(m_setup.emptyMessage(m_query));
    m_rows->relayout();
}

void ListPage::open(int row) {
    // Without a tap screen, or for an index outside the loaded rows, a tap does nothing.
    if (m_setup.tapScreen.isEmpty() || row < 0 || size_t(row) >= m_data.rows().size()) return;
    const Json args = m_setup.tapArgs ? m_setup.tapArgs(m_data.rows()[size_t(row)]) : Json::object();
    // A record without what its page needs opens nothing.
    if (args.is_null()) return;
    // With no screen starter set, nothing opens.
    if (const ScreenStarter& start = screenStarter()) start(this, m_setup.tapScreen, args);
}

void ListPage::placeItems(const PagedData& d) {
    std::vector<RowListItem> before;
    std::vector<RowListItem> after;
    const int n = int(d.rows().size());
    // Wide: wideTotals always come first, the empty box only when there are no rows and d.result
    // is set, and the header band only when there are rows and cells are used.
    if (wide()) {
        if (m_setup.wideTotals) before.push_back({.widget = m_setup.wideTotals, .capped = false});
        if (n == 0 && d.result) before.push_back({.widget = m_emptyBox, .capped = false});
        if (n > 0 && m_setup.cells) {
            // The columns are copied into the band's painter, so it does not read the page.
            const QList<WebCol> columns = m_setup.columns;
            before.push_back({.height = [](int) { return kHeaderBand; },
                              .paint =
                                  [columns](QPainter& p, const QRect& r) {
                                      paintCardPiece(p, r, true, false);
                                      paintWebHeader(p, columns, QRectF(r.adjusted(14, 0, -14, -1)));
                                  },
                              .capped = false});
        }
        if (d.footer) after.push_back({.widget = d.footer, .capped = false});
    } else if (n == 0) {
        if (d.result) before.push_back({.widget = m_emptyBox});
    } else {
        if (m_setup.narrowTotals) before.push_back({.widget = m_setup.narrowTotals});
        if (d.footer) after.push_back({.widget = d.footer});
    }
    m_rows->setContent(std::move(before), n, std::move(after));
}

void ListPage::_apply(const PagedData& d) {
    // The row height and painter lambdas read m_data, so it is stored before the items are placed.
    m_data = d;
    placeItems(d);
    if (m_setup.onData) m_setup.onData(m_data, m_query);
    if (m_setup.emptyMessage) m_empty->messageLabel()->setText(m_setup.emptyMessage(m_query));
    m_rows->relayout();
    // Runs after relayout so the restore works with the new heights.
    keepTopRow();
}

// The range chips' own width: they sit in a strip that scrolls, whose size hint says nothing of them.
int ListPage::rangeWidth() const {
    if (!m_rangeChips) return 0;
    int w = 0;
    // Each preset chip counts its hint width plus 8, then the custom chip is added: three presets
    // of 60 and a custom chip of 80 give 3*68+80 = 284.
    for (ChoiceChip* c : m_rangeChips->presetChips()) w += c->sizeHint().width() + 8;
    return w + m_rangeChips->customChip()->sizeHint().width();
}

ListPage::Arrangement ListPage::arrangementFor(int width) const {
    // The narrow arrangement never breaks lines, so no widths are measured.
    Arrangement a{.set = true, .wide = wide()};
    if (!a.wide) return a;
    // room is the width minus the 22 px wide side margins, 44 in all.
    const int room = width - kWideTop.left() - kWideTop.right();
    int x = m_chipsBox ? m_chipsBox->sizeHint().width() : 0;
    if (m_rangeChips) {
        const int need = rangeWidth();
        // With room 800, chips 400 and range 300, 400+12+300 = 712 fits, so x becomes 712. Without
        // chips (x 0) the range never breaks and x is its own width.
        a.rangeBreaks = x > 0 && x + kGap + need > room;
        x = a.rangeBreaks || x == 0 ? need : x + kGap + need;
    }
    // Continuing the example, 712+12+300 = 1024 > 800, so the search starts its own line. A hidden
    // search never breaks.
    if (m_search && m_searchShown) a.searchBreaks = x > 0 && x + kGap + kWideSearch > room;
    return a;
}

// Moves the same widgets into the layout of a width; none is rebuilt, so what they hold stays.
void ListPage::arrange(Arrangement a) {
    // Equal arrangements return at once, so resizes that change no break leave the layout alone.
    if (a == m_arranged) return;
    m_arranged = a;
    // A widget holds only one layout, so the old one must go before a new QVBoxLayout can be set
    // on m_top.
    delete m_top->layout();  // its items only: the widgets stay children of m_top
    auto* col = new QVBoxLayout(m_top);
    col->setContentsMargins(a.wide ? kWideTop : kNarrowTop);
    col->setSpacing(a.wide ? kGap : 8);
    m_head->setVisible(a.wide);
    if (m_search) {
        // Undoes the fixed or capped width that an earlier wide arrangement gave the search.
        m_search->setMinimumWidth(0);
        m_search->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    if (!a.wide) {
        if (m_chipsBox) {
            auto* row = new QHBoxLayout;
            row->addWidget(m_chipsBox);
            // The stretch keeps the chips at the left.
            row->addStretch(1);
            col->addLayout(row);
        }
        if (m_search) col->addWidget(m_search);
        if (m_rangeChips) col->addWidget(m_rangeChips);
    } else {
        col->addWidget(m_head);
        auto* row = new QHBoxLayout;
        row->setSpacing(kGap);
        col->addLayout(row);
        if (m_chipsBox) row->addWidget(m_chipsBox);
        if (m_rangeChips) {
            if (a.rangeBreaks) {
                // The stretch closes the chips' line before the range starts a new one.
                row->addStretch(1);
                row = new QHBoxLayout;
                row->setSpacing(kGap);
                col->addLayout(row);
            }
            // The range takes whatever width is left on its line.
            row->addWidget(m_rangeChips, 1);
        } else {
            // Without a range the stretch pushes the search to the right end.
            row->addStretch(1);
        }
        if (m_search) {
            if (a.searchBreaks) {
                row = new QHBoxLayout;
                col->addLayout(row);
                // On its own line it may be wider, up to what fits.
                m_search->setMaximumWidth(2 * kWideSearch);
                row->addWidget(m_search, 1);
                row->addStretch(0);
            } else {
                // On a shared line the search is exactly 300 px.
                m_search->setFixedWidth(kWideSearch);
                row->addWidget(m_search);
            }
        }
    }
    // Widgets put back into the layout follow m_searchShown again.
    if (m_search) m_search->setVisible(m_searchShown);
    syncHint();
}

void ListPage::syncHint() {
    if (!m_search) return;
    const bool isWide = m_arranged.wide;
    // The wide hint falls back to searchHint when it is empty.
    m_search->setHint(isWide && !m_setup.wideSearchHint.isEmpty() ? m_setup.wideSearchHint : m_setup.searchHint);
}

void ListPage::followWidth() {
    const bool isWide = wide();
    const bool crossed = isWide != m_rowsWide;
    // The row at the top, read while the rows still have the heights of the width they were laid
    // out for: anything below may lay them out again, and the same scroll offset over the other
    // width's heights is another row.
    const int topRow = crossed ? m_rows->rowAt(QPoint(m_rows->viewport()->width() / 2, 1)) : -1;
    m_rowsWide = isWide;
    // Before the top is laid out its width is 0, so the page's width stands in.
    arrange(arrangementFor(m_top->width() > 0 ? m_top->width() : width()));
    // The top bar shows only on the narrow layout.
    bar()->setVisible(!isWide);
    // Narrow rows are capped at 760 px; 0 leaves wide rows uncapped.
    m_rows->setCap(isWide ? 0 : kNarrowContentCap);
    // Also how the page first learns where it stands (the add action's condition may ask the shell).
    syncList();
    // Without a crossing and with rows already in the model, the rows stay as they are. Otherwise
    // the current data is applied again for the new width.
    if (!crossed && m_rows->rowModel()->rowCount() > 0) return;
    // The rows change height with the width, and the paging engine loads the first page again for
    // the other footer: the row that was at the top is put back at the top once it is on screen.
    if (topRow > 0) m_keepTop = m_data.offset + topRow;
    _apply(m_view->data());
}

void ListPage::keepTopRow() {
    // While a page is loading, m_keepTop stays set for the next _apply.
    if (m_keepTop < 0 || m_view->loading()) return;
    const qint64 at = m_keepTop - m_data.offset;
    // A row outside this page also leaves m_keepTop set: with 57 kept and rows 0 to 49 loaded, at
    // is 57 and a later page may bring it.
    if (at < 0 || at >= qint64(m_data.rows().size())) return;
    m_keepTop = -1;
    // After the list has laid its items out at their new heights.
    QPointer<ListPage> self(this);
    const int modelRow = m_rows->rowModel()->modelRowOfRow(int(at));
    // Queued so the scroll runs after the current layout pass. self guards against the page being
    // destroyed before then.
    QMetaObject::invokeMethod(
        this,
        [self, modelRow] {
            if (!self) return;
            // Forces the item positions at the new heights, so scrollTo finds the row where it now
            // sits.
            self->m_rows->doItemsLayout();
            self->m_rows->scrollTo(self->m_rows->rowModel()->index(modelRow), QAbstractItemView::PositionAtTop);
        },
        Qt::QueuedConnection);
}

void ListPage::resizeEvent(QResizeEvent* event) {
    PageFrame::resizeEvent(event);
    // Only the wide arrangement depends on the width, so narrow pages skip this.
    if (m_arranged.wide) arrange(arrangementFor(event->size().width()));
}

void ListPage::retranslate() {
    retranslateList();
    if (m_setup.emptyMessage) m_empty->messageLabel()->setText(m_setup.emptyMessage(m_query));
    if (m_setup.onData) m_setup.onData(m_data, m_query);
    m_rows->relayout();
    // The rows are painted rather than built from widgets, so the viewport is repainted as well.
    m_rows->viewport()->update();
}

void ListPage::retranslateList() {
    for (int i = 0; i < m_chips.size(); ++i) {
        // m_chips was built in the order of m_setup.chips, so the same index names the same chip.
        m_chips[i]->setText(kasro::tr(m_setup.chips[i].label));
        // The new text width must reach the size hint before arrangementFor measures the chips.
        m_chips[i]->updateGeometry();
    }
    syncHint();
    // Translated texts have other widths: the top may need another arrangement.
    if (m_arranged.wide) arrange(arrangementFor(width()));
}

void ListPage::sync() { syncList(); }

void ListPage::syncList() {
    // Only the chip with the query's key stays checked, which also undoes the toggle a click gives
    // a checkable chip.
    for (ChoiceChip* c : m_chips) c->setChecked(c->property("listChip").toString() == m_query.chip);
    if (m_add) {
        // The add button shows only when the permission is empty or granted and when(), if set,
        // returns true.
        const bool allowed = m_setup.add.permission.isEmpty() || Session::instance().can(m_setup.add.permission);
        m_add->setVisible(allowed && (!m_setup.add.when || m_setup.add.when(this)));
    }
}

}  // namespace kasro

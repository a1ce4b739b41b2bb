// Renders the list kit (paged lists, desktop tables, day grid, charts, money field, shortcuts) wide
// and narrow, light and dark, English and Roman Urdu, to build/gallery/list-kit-*.png.
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include "core/clock.h"
#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "kit_fixture.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/app_style.h"
#include "widgets/charts.h"
#include "widgets/day_grid.h"
#include "widgets/kit_button.h"
#include "widgets/kit_layout.h"
#include "widgets/kit_views.h"
#include "widgets/money_input.h"
#include "widgets/paged.h"
#include "widgets/shortcuts_sheet.h"
#include "widgets/web_table.h"

namespace kasro {
namespace {

using test::setLang;
using test::setTheme;
using test::settle;

// Ten names shared by the fake rows: sampleSales and the in-memory list pick them by index modulo
// the list's size, while the people list indexes them directly, which holds because it is given
// only three rows.
const QStringList kNames = {"Ahmed Traders", "Bilal Store",    "Green Valley Foods", "Sana Medical", "Usman & Sons",
                            "Walk-in",       "Zara Cosmetics", "Hamza Electronics",  "Noor Bakery",  "City Pharmacy"};

// Fake loader over 1234 sales: it builds only the rows from offset up to min(1234, offset +
// limit), so limit 50 at offset 1200 yields rows 1200..1233, 34 of them, and past the end it
// yields an empty page.
QCoro::Task<PageResult> sampleSales(int limit, qint64 offset) {
    Json rows = Json::array();
    // The explicit qint64 keeps both bounds of qMin the same type as offset.
    for (qint64 i = offset; i < qMin<qint64>(1234, offset + limit); ++i) {
        // The number is i + 1 padded to five digits with zeros, so row 0 reads "S-00001"; the
        // total is (i * 7919) % 50000 / 4, e.g. row 1 gives 7919 / 4 = 1979.75.
        rows.push_back({{"number", QStringLiteral("S-%1").arg(i + 1, 5, 10, QLatin1Char('0')).toStdString()},
                        {"customer", kNames[int(i % kNames.size())].toStdString()},
                        {"total", double((i * 7919) % 50000) / 4}});
    }
    // The total is always 1234 whatever page is asked for; the footer's range label derives from
    // it, as the check on "201-250 of 1,234" below shows.
    co_return PageResult::from(Json{{"rows", rows}, {"total", 1234}}, offset);
}

// Two text lines on the left (customer in a 20 px box over the number in an 18 px box, 20 + 18 =
// the 38 px row height) and the total right-aligned over the full height in the last 120 px.
RowPainter salePainter() {
    return RowPainter{
        .height = [](const Json&, int) { return 38; },
        .paint =
            [](QPainter& p, const QRect& r, const Json& row, const RowPaintState&) {
                p.setPen(AppColors::ink());
                p.setFont(uiFont(14, 600));
                // The width - 120 leaves the right 120 px to the total, so a long customer name
                // cannot run under the amount.
                p.drawText(QRect(r.left(), r.top(), r.width() - 120, 20), Qt::AlignLeft | Qt::AlignVCenter,
                           asStr(row["customer"]));
                p.setPen(AppColors::muted());
                p.setFont(uiFont(12));
                p.drawText(QRect(r.left(), r.top() + 20, r.width() - 120, 18), Qt::AlignLeft | Qt::AlignVCenter,
                           asStr(row["number"]) + QStringLiteral(" · 12 Mar 2025"));
                p.setPen(AppColors::ink());
                p.setFont(uiFont(14, 700));
                p.drawText(QRect(r.right() - 120, r.top(), 120, r.height()), Qt::AlignRight | Qt::AlignVCenter,
                           Fmt::money(row["total"], QStringLiteral("Rs")));
            },
        .insets = {14, 12, 14, 12}};
}

void saveShot(QWidget* w, const QString& name) {
    // Every shot file is named with the "list-kit-" prefix; EXPECT lets a failed save mark the
    // test failed while the other shots are still taken.
    EXPECT_TRUE(test::saveGallery(w, QStringLiteral("list-kit-") + name));
}

// Stacks widgets in a vertical column; the trailing stretch is added only for two or more items,
// so a single item (the paged list, the scroll area) takes the whole height instead of being
// pushed to the top.
QWidget* galleryColumn(const QList<QWidget*>& items, QMargins margins = {16, 16, 16, 16}, int spacing = 12) {
    auto* page = new QWidget;
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(margins);
    col->setSpacing(spacing);
    for (QWidget* w : items) col->addWidget(w);
    if (items.size() > 1) col->addStretch(1);
    return page;
}

QList<WebCell> productCells(int row) {
    static const QStringList products = {"Panadol 500mg",    "Surf Excel 1kg",      "Tapal Danedar 950g",
                                         "Dalda Oil 5L",     "Lipton Yellow Label", "Shan Biryani Masala",
                                         "Nestle Milkpak 1L"};
    // Stock cycles through 0..119, e.g. row 3 gives 111 and row 0 gives 0, which falls under 10
    // and shows "Low stock".
    const int stock = (row * 37) % 120;
    WebCell status;
    // Low stock wins over Expired; row 4 has stock 148 % 120 = 28 and 4 % 5 == 4, so it shows
    // Expired, and other rows keep an empty default status cell.
    if (stock < 10)
        status = WebCell::tag(QStringLiteral("Low stock"));
    else if (row % 5 == 4)
        status = WebCell::tag(QStringLiteral("Expired"), &AppColors::amber100, &AppColors::amberInk);
    // Five cells, one per column of the table built below; the serial starts at 1 and the price
    // grows by 35 a row, row 2 giving 150 + 70 = 220.
    return {WebCell::number(row + 1),
            {.text = products[row % products.size()], .style = TextStyle{13.5, 600}},
            {.text = QString::number(stock), .tabular = true},
            {.text = Fmt::money(150 + row * 35, QStringLiteral("Rs")), .tabular = true},
            status};
}

// The screens of the kit, one window each, pictured in every look.
struct Shots {
    explicit Shots(int width, int height) : width(width), height(height) {}
    int width;
    int height;

    // Wraps content in an AppFrame at the shot size, shows it and settles so its layout is done
    // before anything is measured or grabbed; the caller owns the returned frame.
    QWidget* framed(QWidget* content) {
        auto* frame = new AppFrame(content);
        frame->resize(width, height);
        frame->show();
        settle();
        return frame;
    }
};

class ListKitGallery : public test::KitTest {
protected:
    void SetUp() override { AppStyle::install(); }
    // The base teardown runs while the app style is still installed; the style is removed last.
    void TearDown() override {
        KitTest::TearDown();
        AppStyle::uninstall();
    }
};

TEST_F(ListKitGallery, EveryElementInEveryLookAndLanguage) {
    // One wide and one narrow window; wide means at least 900 px, so 1280 is wide and 600 narrow.
    for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{600, 900}}) {
        const bool wide = width >= 900;
        const QString layoutName = wide ? QStringLiteral("wide") : QStringLiteral("narrow");
        Shots shots(width, height);

        // Paged list with a header and its footer.
        auto* list = new PagedList(
            &sampleSales, salePainter(),
            {.pageSize = 50, .id = QStringLiteral("gallery-sales"), .emptyTitle = QStringLiteral("No sales yet")});
        list->setHeader(new PageHead(QStringLiteral("Sales")));
        // The unique_ptr owns the frame, so every window of one size is deleted before the next
        // size begins.
        std::unique_ptr<QWidget> paged(shots.framed(galleryColumn({list})));
        settle();
        // Narrow, the footer offers Load more; clicking it grows the list by a second page instead
        // of replacing it.
        if (!wide) {
            list->view()->footer()->loadMore()->button()->click();
            settle();
        }
        ASSERT_NE(list->view()->result(), nullptr);
        // Showing the footer: wide, the last page; narrow, the end of the grown list.
        if (wide) {
            // Wide, the pager jumps to page index 4, the fifth page of 50: offset 200, which the
            // later check reads as "201-250 of 1,234".
            list->view()->ctrl()->go(4);
            settle();
        }
        // Scrolling to the end brings the footer into view for the shot.
        list->list()->verticalScrollBar()->setValue(list->list()->verticalScrollBar()->maximum());
        settle();

        // Desktop tables: totals, a small table, the scrolling table with a pager under it.
        auto* totals = new TileRow({new WebTotal(QStringLiteral("Purchases"), QStringLiteral("Rs 1,245,300")),
                                    new WebTotal(QStringLiteral("Payable"), QStringLiteral("Rs 84,150"),
                                                 QStringLiteral("still to pay the suppliers"), &AppColors::redInk)});
        auto* small =
            new WebTable({{"Bill", 1}, {"Customer", 2}, {"Paid", 1, true}, {"Total", 1, true}},
                         {{{.text = "S-00412"}, {.text = "Ahmed Traders"}, {.text = "Rs 2,000"}, {.text = "Rs 2,450"}},
                          {{.text = "S-00411"}, {.text = "Walk-in"}, {.text = "Rs 850"}, {.text = "Rs 850"}},
                          {{.text = "S-00410"},
                           {.text = "Sana Medical"},
                           WebCell::tag(QStringLiteral("Paid"), &AppColors::teal100, &AppColors::teal800)}},
                         [](int) {});
        auto* tagRow = new QWidget;
        auto* tagBox = new QHBoxLayout(tagRow);
        tagBox->setContentsMargins(0, 0, 0, 0);
        tagBox->addWidget(new WebTag(QStringLiteral("Expired")));
        tagBox->addWidget(new WebTag(QStringLiteral("Paid"), &AppColors::teal100, &AppColors::teal800));
        tagBox->addStretch(1);
        // A page size of 100 over 1234 rows gives 13 pages, 1234 / 100 rounded up, as the "Page 1
        // / 13" check below expects.
        auto* ctrl = new PageCtrl(100, tagRow);
        ctrl->setTotal(1234);
        auto* pager = new Pager(ctrl);
        auto* table = new WebTableList(
            {{"#", 1, false, 52.0}, {"Product", 3}, {"Stock", 1, true}, {"Price", 1, true}, {"Due", 1}}, 100,
            &productCells, {.onTap = [](int) {}, .closing = QStringLiteral("Products"), .footer = pager});
        // Keeps the scrolling table at least 300 px tall when stacked in the column.
        table->setMinimumHeight(300);
        auto* people = new RowList;
        people->setFitContent(true);
        // One pixel more than the row itself, for the divider that is filled along r.bottom()
        // while the row is painted into r minus that last pixel.
        people->setRowHeight([](int, int) { return WebListRow::height() + 1; });
        people->setRowPainter([](QPainter& p, const QRect& r, int row, const RowPaintState& s) {
            p.fillRect(r, AppColors::panel());
            p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), AppColors::line());
            // Row 1 shows a Due tag in place of its amount; the others show 1250 times the serial,
            // e.g. row 2 shows 3750.
            WebListRow{.serial = row + 1,
                       .serialW = serialWidth(3),
                       .initials = kNames[row],
                       .title = kNames[row],
                       .subtitle = QStringLiteral("0300-12345%1").arg(row),
                       .trailing = row == 1 ? WebCell::tag(QStringLiteral("Due"))
                                            : WebCell{.text = Fmt::money(1250 * (row + 1), QStringLiteral("Rs")),
                                                      .style = TextStyle{13.5, 700}}}
                .paint(p, r.adjusted(0, 0, 0, -1), s.hover);
        });
        people->setContent({}, 3, {});
        std::unique_ptr<QWidget> tables(shots.framed(galleryColumn({totals, small, tagRow, people, table})));
        settle();

        // Day grid, sales chart and bar list.
        Clock::setFixed(QDateTime(QDate(2025, 7, 18), QTime(11, 0)));
        auto* panel = new DayGridPanel("2025-07-03", "2025-07-12", std::nullopt, std::nullopt, {});
        QStringList labels;
        QList<double> values;
        // Thirty labels with the day padded to two digits, and values of (d * 7919) % 48000 +
        // 2000, always between 2000 and 49999; d = 1 gives 9919.
        for (int d = 1; d <= 30; ++d) {
            labels << QStringLiteral("%1 Jun").arg(d, 2, 10, QLatin1Char('0'));
            values << double((d * 7919) % 48000) + 2000;
        }
        auto* chart = new SalesChart(labels, values, 190, QStringLiteral("Rs"));
        chart->_pick(36 + 300, wide ? width - 32 : width - 32);
        auto* bars = new BarList({{"Tapal Danedar 950g", 48200, "Sales"},
                                  {"Panadol 500mg", 21000, "Sales"},
                                  {"Surf Excel 1kg", 9800, "Sales"}},
                                 QStringLiteral("Rs"));
        std::unique_ptr<QWidget> days(shots.framed(galleryColumn({panel, new AppCard(chart), new AppCard(bars)})));
        settle();

        // A list in memory and a money field, with the shortcuts dialog over them.
        auto* local =
            new LocalPager(60, IndexPainter{.height = [](int, int) { return 20; },
                                            .paint =
                                                [](QPainter& p, const QRect& r, int i, const RowPaintState&) {
                                                    p.setPen(AppColors::ink());
                                                    p.setFont(uiFont(13.5, 600));
                                                    p.drawText(r, Qt::AlignVCenter, kNames[i % kNames.size()]);
                                                }});
        auto* money = new QLineEdit(moneyFieldText(1234567.5));
        ThousandsInputFormatter::attach(money);
        auto* scroll = new QScrollArea;
        // A resizable inner widget makes the column follow the scroll area's width.
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(galleryColumn({money, local}));
        // Zero margins let the scroll area reach the frame's edges.
        std::unique_ptr<QWidget> memory(shots.framed(galleryColumn({scroll}, {0, 0, 0, 0})));
        // The shortcuts sheet opens over the memory frame and stays open through every shot of
        // this size, until dismiss below.
        AppSheet* shortcuts = openShortcuts(memory.get());
        settle();

        for (QWidget* shot : {paged.get(), tables.get(), days.get(), memory.get()})
            EXPECT_TRUE(test::fullyTranslated(shot)) << layoutName.toStdString();
        // Painted texts (table headers, tags, the chart's hint) are asked for while painting: none
        // may lack its entry.
        i18n::recordMisses(true);
        setLang(QStringLiteral("ur"));
        // grab forces a paint, and painted texts ask for their translation only while painting, so
        // each missing entry is recorded here; the image itself is thrown away.
        for (QWidget* shot : {paged.get(), tables.get(), days.get(), memory.get()}) (void)shot->grab();
        const QStringList misses = i18n::recordedMisses();
        i18n::recordMisses(false);
        // Recording stops and English returns before the check, so a failed check leaves no
        // recording or Urdu for what follows.
        setLang(QStringLiteral("en"));
        EXPECT_TRUE(misses.isEmpty()) << misses.join(QStringLiteral(", ")).toStdString();

        // Two themes by two languages by four frames: sixteen files per size, named like
        // "list-kit-paged-wide-obsidian-ur".
        for (const QString& theme : {QStringLiteral("emerald"), QStringLiteral("obsidian")}) {
            setTheme(theme);
            for (const QString& lang : {QStringLiteral("en"), QStringLiteral("ur")}) {
                setLang(lang);
                // Settling after the theme and language change lets the widgets relay out before
                // their texts are read.
                settle();
                const bool urdu = lang == QLatin1String("ur");
                const QString look = layoutName + QLatin1Char('-') + theme + QLatin1Char('-') + lang;
                // The kit's own texts follow the language live.
                if (wide) {
                    // Only wide has the page-range footer; narrow shows Load more instead, so each
                    // layout checks its own footer.
                    EXPECT_EQ(list->view()->footer()->pager()->rangeLabel()->shownText(), "201-250 of 1,234");
                    EXPECT_EQ(pager->pageLabel()->shownText(), "Page 1 / 13");
                } else {
                    EXPECT_EQ(list->view()->footer()->loadMore()->button()->shownLabel(),
                              urdu ? i18n::urduOf("Load more") : QStringLiteral("Load more"));
                }
                EXPECT_EQ(pager->rowsLabel()->shownText(), urdu ? i18n::urduOf("Rows") : QStringLiteral("Rows"));
                EXPECT_EQ(panel->wholeMonthButton()->shownLabel(),
                          urdu ? i18n::urduOf("Whole month") : QStringLiteral("Whole month"));
                saveShot(paged.get(), QStringLiteral("paged-") + look);
                saveShot(tables.get(), QStringLiteral("tables-") + look);
                saveShot(days.get(), QStringLiteral("days-charts-") + look);
                saveShot(memory.get(), QStringLiteral("local-shortcuts-") + look);
            }
        }
        // Shared state goes back to its defaults so the next size and later tests start from
        // English, the emerald theme and the real clock.
        shortcuts->dismiss();
        Clock::reset();
        setLang(QStringLiteral("en"));
        setTheme(QStringLiteral("emerald"));
    }
}

}  // namespace
}  // namespace kasro

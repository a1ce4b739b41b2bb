// The quotations list and the sale page on a generated shop (5,000 products, 333,334 sales of three
// lines each and one of 200 lines: over 1,000,000 sale lines; 100,000 quotations), offscreen at
// 1280x800: the store's own read of each step beside the same read followed by the painted result.
// The 200-line sale is measured twice: as the page shows it (the card in the page's scrolling column,
// the first screenful painted) and as the whole card painted at once (every line drawn).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScrollArea>
#include <QVBoxLayout>
#include <memory>

#include "bench_shop.h"
#include "bench_size.h"
#include "core/records.h"
#include "data/store.h"
#include "screens/common/doc_card.h"
#include "screens/common/doc_page.h"
#include "screens/sales/quotations_screen.h"
#include "widgets/paged.h"

using namespace kasro;

namespace {

const int kProducts = kasro::bench::sized(5000);
const int kSales = kasro::bench::sized(333334);
const int kQuotes = kasro::bench::sized(100000);
const int kBigLines = kasro::bench::sized(200);

QString dbPath() { return QDir::tempPath() + QStringLiteral("/kasro_documents_bench.db"); }

void generate(Db& db) {
    test::bulkLoad(db, [&] {
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO medicines(uid, name, generic, unit, reorder_level, price, cost, active, "
                              "created_at, pack_size, strip_size, buy_unit, sell_unit) "
                              "SELECT printf('%016x', i), 'Product ' || i, '', 'Tab', 10, 5 + (i % 50), 3 + (i % 30), "
                              "1, '2024-01-01 10:00:00', 1, 1, 'unit', 'unit' FROM n"),
               Json::array({kProducts}));
        db.run(
            QStringLiteral("INSERT INTO batches(uid, medicine_uid, batch_no, expiry, cost, price, received_at) "
                           "SELECT 'b' || substr(uid, 2), uid, '001', '2027-01-01', cost, price, created_at "
                           "FROM medicines"));
        db.run(QStringLiteral(
            "INSERT INTO stock_moves(uid, medicine_uid, batch_uid, date, qty_delta, reason, ref, src_uid) "
            "SELECT 'p' || uid, medicine_uid, uid, received_at, 1000000000, 'purchase', 'P-00001', '' FROM batches"));
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO sales(uid, no, customer_uid, customer_name, customer_phone, date, subtotal, discount, "
                   "tax, total, paid, note, created_at, room_name, table_name, extras_json) "
                   "SELECT printf('s%015x', i), i, NULL, '', '', "
                   "datetime('2024-01-01 08:00:00', '+' || (i * 4) || ' seconds'), 60, 0, 0, 60, 60, '', "
                   "datetime('2024-01-01 08:00:00', '+' || (i * 4) || ' seconds'), '', '', NULL FROM n"),
               Json::array({kSales}));
        // Three lines a sale, and the last sale has 200.
        db.run(QStringLiteral(
                   "INSERT INTO sale_items(uid, sale_uid, medicine_uid, batch_uid, qty, price, cost, amount, "
                   "pack_size) SELECT 'i' || k || substr(s.uid, 2), s.uid, printf('%016x', (s.rowid * 7 + k) % ? + 1), "
                   "'b' || substr(printf('%016x', (s.rowid * 7 + k) % ? + 1), 2), 2, 10, 3, 20, 1 "
                   "FROM sales s, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2) WHERE s.no < ?"),
               Json::array({kProducts, kProducts, kSales}));
        db.run(
            QStringLiteral("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < ?) "
                           "INSERT INTO sale_items(uid, sale_uid, medicine_uid, batch_uid, qty, price, cost, amount, "
                           "pack_size) SELECT printf('z%015x', k), printf('s%015x', ?), printf('%016x', k), "
                           "'b' || substr(printf('%016x', k), 2), 1, 10, 3, 10, 1 FROM n"),
            Json::array({kBigLines, kSales}));
        db.run(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO quotations(uid, no, customer_uid, customer_name, customer_phone, date, subtotal, "
                   "discount, tax, total, note, status, sale_uid, created_at) "
                   "SELECT printf('q%015x', i), i, NULL, 'Customer ' || (i % 2000), printf('0300%07d', i % 2000), "
                   "datetime('2024-01-01 08:00:00', '+' || (i * 60) || ' seconds'), 60, 0, 0, 60, '', "
                   "CASE WHEN i % 4 = 0 THEN 'converted' ELSE 'open' END, NULL, "
                   "datetime('2024-01-01 08:00:00', '+' || (i * 60) || ' seconds') FROM n"),
               Json::array({kQuotes}));
        db.run(QStringLiteral(
                   "INSERT INTO quotation_items(uid, quotation_uid, medicine_uid, qty, price, amount, pack_size) "
                   "SELECT 'j' || k || substr(q.uid, 2), q.uid, printf('%016x', (q.rowid * 5 + k) % ? + 1), 2, 10, "
                   "20, 1 FROM quotations q, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2)"),
               Json::array({kProducts}));
    });
    db.exec(QStringLiteral("ANALYZE"));
}

Db& shop() {
    static std::unique_ptr<Db> db = test::openBenchShop(
        dbPath(),
        [](Db& file) {
            return asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM quotations"))) == kQuotes &&
                   asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM sale_items"))) >= 1000000;
        },
        {QStringLiteral("PRAGMA synchronous = FULL")}, generate);
    return *db;
}

QuotationsRepo::QuotationsQuery query(const QString& q, qint64 offset) {
    QuotationsRepo::QuotationsQuery out;
    out.status = QStringLiteral("open");
    out.q = q;
    out.limit = 50;
    out.offset = offset;
    return out;
}

// One page of the list answered straight from the store on this thread.
QCoro::Task<PageResult> readPage(QString q, qint64 offset) {
    co_return PageResult::from(Repo::quotationsPage(shop(), query(q, offset)), offset);
}

// The list as the page shows it.
PagedView::Loader loaderFor(QString q) {
    return [q](int, qint64 offset) { return readPage(q, offset); };
}

std::unique_ptr<QWidget> window(QWidget* content) {
    auto w = std::make_unique<QWidget>();
    auto* box = new QVBoxLayout(w.get());
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(content);
    w->resize(1280, 800);
    w->show();
    return w;
}

// What the application's event loop does between frames and processEvents() leaves: objects handed
// to deleteLater go. Without it every measure runs slower than the one before it.
void dropDeleted() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void paintWhenLoaded(QWidget* w, PagedList* list) {
    QApplication::processEvents();
    for (int i = 0; i < 100 && list->view()->loading(); ++i) QApplication::processEvents();
    benchmark::DoNotOptimize(w->grab());
}

PagedList* quotationsList() {
    return new PagedList(loaderFor({}), QuotationsScreen::rowPainter(),
                         {.pageSize = 50, .id = QStringLiteral("quotations-bench")});
}

void BM_QuotationsStoreRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Repo::quotationsPage(shop(), query({}, 0)));
}
BENCHMARK(BM_QuotationsStoreRead)->Unit(benchmark::kMillisecond);

void BM_QuotationsFirstPaintedPage(benchmark::State& state) {
    shop();
    for (auto _ : state) {
        PagedList* list = quotationsList();
        auto w = window(list);
        paintWhenLoaded(w.get(), list);
        state.PauseTiming();
        w.reset();
        dropDeleted();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QuotationsFirstPaintedPage)->Unit(benchmark::kMillisecond);

void BM_QuotationsSearchStoreRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Repo::quotationsPage(shop(), query(QStringLiteral("0012"), 0)));
}
BENCHMARK(BM_QuotationsSearchStoreRead)->Unit(benchmark::kMillisecond);

// A search's first read after the data changed: the count and total are read again, not kept.
void BM_QuotationsSearchFirstRead(benchmark::State& state) {
    int bump = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shop().run(QStringLiteral("INSERT OR REPLACE INTO settings(key, value) VALUES ('bench_bump', ?)"),
                   Json::array({++bump}));
        state.ResumeTiming();
        benchmark::DoNotOptimize(Repo::quotationsPage(shop(), query(QStringLiteral("0012"), 0)));
    }
}
BENCHMARK(BM_QuotationsSearchFirstRead)->Unit(benchmark::kMillisecond);

void BM_QuotationsSearchKeystroke(benchmark::State& state) {
    PagedList* list = quotationsList();
    auto w = window(list);
    paintWhenLoaded(w.get(), list);
    bool alt = false;
    for (auto _ : state) {
        list->restart(loaderFor(alt ? QStringLiteral("001") : QStringLiteral("0012")));
        alt = !alt;
        paintWhenLoaded(w.get(), list);
        state.PauseTiming();
        dropDeleted();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QuotationsSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_QuotationsPageStepStoreRead(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Repo::quotationsPage(shop(), query({}, 50)));
}
BENCHMARK(BM_QuotationsPageStepStoreRead)->Unit(benchmark::kMillisecond);

void BM_QuotationsPageStep(benchmark::State& state) {
    PagedList* list = quotationsList();
    auto w = window(list);
    paintWhenLoaded(w.get(), list);
    int page = 0;
    for (auto _ : state) {
        page = page == 1 ? 0 : 1;
        list->view()->ctrl()->go(page);
        paintWhenLoaded(w.get(), list);
        state.PauseTiming();
        dropDeleted();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_QuotationsPageStep)->Unit(benchmark::kMillisecond);

QString bigSale() { return QStringLiteral("s%1").arg(kSales, 15, 16, QLatin1Char('0')); }

void BM_SaleOf200LinesStoreRead(benchmark::State& state) {
    const QString uid = bigSale();
    for (auto _ : state) benchmark::DoNotOptimize(Repo::sale(shop(), uid));
}
BENCHMARK(BM_SaleOf200LinesStoreRead)->Unit(benchmark::kMillisecond);

void BM_SaleOf200LinesFirstPaint(benchmark::State& state) {
    const QString uid = bigSale();
    for (auto _ : state) {
        auto* card = new DocCard(Repo::sale(shop(), uid));
        auto w = window(card);
        QApplication::processEvents();
        benchmark::DoNotOptimize(w->grab());
        state.PauseTiming();
        w.reset();
        dropDeleted();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SaleOf200LinesFirstPaint)->Unit(benchmark::kMillisecond);

// The sale page's shape: the card is handed the sale once it is read, inside the scrolling column, in
// a window that stays open from run to run as the application's does. A new window and a new picture
// each run put 8 MB at the top of the heap, which the allocator may hand back to the system between
// runs, depending on what ran before in the process (after the list's benchmarks it did): each run's
// fills then paid for taking the memory back, 50 to 90 ms instead of 15.
void BM_SalePageOf200LinesFirstPaint(benchmark::State& state) {
    const QString uid = bigSale();
    shop();
    QWidget host;
    auto* box = new QVBoxLayout(&host);
    box->setContentsMargins(0, 0, 0, 0);
    host.resize(1280, 800);
    host.show();
    QApplication::processEvents();
    QImage picture(host.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        auto* column = new QWidget;
        auto* col = new QVBoxLayout(column);
        col->setContentsMargins(0, 0, 0, 0);
        auto* card = new DocCard(Json::object());
        col->addWidget(card);
        QScrollArea* page = doc_page::scrollColumn(column, 520);
        box->addWidget(page);
        QApplication::processEvents();
        card->setDoc(Repo::sale(shop(), uid));
        QApplication::processEvents();
        host.render(&picture);
        benchmark::DoNotOptimize(picture.constBits());
        state.PauseTiming();
        delete page;
        dropDeleted();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SalePageOf200LinesFirstPaint)->Unit(benchmark::kMillisecond);

// A search's count and total after the data changed, for a text few quotations hold (read from the
// text index), one that more than half of them hold (tested row by row) and a customer's name.
void BM_QuotationsSearchCount(benchmark::State& state) {
    const QString texts[] = {QStringLiteral("0012"), QStringLiteral("001"), QStringLiteral("Customer 1999")};
    const QString q = texts[state.range(0)];
    state.SetLabel(q.toStdString());
    int bump = 0;
    for (auto _ : state) {
        state.PauseTiming();
        shop().run(QStringLiteral("INSERT OR REPLACE INTO settings(key, value) VALUES ('bench_bump', ?)"),
                   Json::array({++bump}));
        state.ResumeTiming();
        benchmark::DoNotOptimize(Repo::searchSums(shop(), QStringLiteral("open"), q));
    }
}
BENCHMARK(BM_QuotationsSearchCount)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The voucher and loan forms over big books (offscreen, 1280x800): 200,000 book lines (100,000
// expenses) over a chart of 900 accounts. Measured: the chart's own read (the books' warm answer);
// "Add expense" from that chart to the painted form; opening and closing the journal's account picker
// over every account; one keystroke in the loan form's party field over 2,000 people, to the painted
// suggestions.
#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QVBoxLayout>
#include <memory>

#include "bench_shop.h"
#include "bench_size.h"
#include "core/records.h"
#include "data/books.h"
#include "screens/accounts/loan_form.h"
#include "screens/accounts/voucher_form.h"
#include "widgets/form.h"
#include "widgets/kit_button.h"
#include "widgets/kit_combo.h"

using namespace kasro;

namespace {

// The chart is filled up to this many accounts, the built-in ones counted in: generate inserts
// only the difference.
const int kAccounts = kasro::bench::sized(900);     // with the built-in chart
const int kVouchers = kasro::bench::sized(100000);  // two book lines each
// How many party names people() hands to the loan form as suggestions.
const int kPeople = kasro::bench::sized(2000);

QString dbPath() { return QDir::tempPath() + QStringLiteral("/kasro_account_forms_bench.db"); }

// Runs inside bulkLoad: first the built-in chart, then the extra accounts, then the vouchers,
// which need both the cash account and the expense heads to exist.
void generate(Db& db) {
    test::bulkLoad(db, [&] {
        Books::ensureChart(db);
        // Example: i = 20 gives code 1102, a 'Cash box' asset holding 1000000, while i = 7 gives
        // code 4107, an expense head.
        const qint64 have = asInt(db.scalar(QStringLiteral("SELECT COUNT(*) FROM acc_accounts")));
        // Expense accounts fill the chart up to 900; each tenth one is a money asset instead.
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO acc_accounts(code, name, account_type, is_money, money_kind, status, "
                              "opening_balance, opening_date, created_at) SELECT "
                              "CASE WHEN i % 10 = 0 THEN 1100 + i / 10 ELSE 4100 + i END, "
                              "CASE WHEN i % 10 = 0 THEN 'Cash box ' || i ELSE 'Expense head ' || i END, "
                              "CASE WHEN i % 10 = 0 THEN 'asset' ELSE 'expense' END, i % 10 = 0, "
                              "CASE WHEN i % 10 = 0 THEN 'cash' ELSE '' END, 1, "
                              "CASE WHEN i % 10 = 0 THEN 1000000 ELSE 0 END, '2024-01-01', '2024-01-01' FROM n"),
               Json::array({kAccounts - have}));
        // Every voucher credits this account, so all expenses are paid from one cash account.
        const qint64 cash = asInt(db.scalar(QStringLiteral("SELECT id FROM acc_accounts WHERE code = '1001'")));
        // The debit code 4101 + (i % 70) * 10 + (i / 70) % 9 always ends in 1 to 9, so it never
        // falls on an i % 10 = 0 cash box. Example: i = 75 gives 4101 + 50 + 1 = 4152. Dates cycle
        // over 150 days and amounts run from 10 to 99.
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                              "INSERT INTO acc_vouchers(kind, no, date, debit_account_id, credit_account_id, amount, "
                              "note, party, staff, created_at, updated_at) SELECT 'expense', i, "
                              "date('2024-01-01', '+' || (i % 150) || ' days'), "
                              // A tiny shop has few expense heads: the first expense account stands in for the
                              // missing ones.
                              "COALESCE((SELECT id FROM acc_accounts WHERE code = CAST(4101 + (i % 70) * 10 + (i / 70) "
                              "% 9 AS TEXT)), "
                              "(SELECT MIN(id) FROM acc_accounts WHERE account_type = 'expense')), ?, "
                              "10 + i % 90, '', '', 'Owner', '2024-01-01', '2024-01-01' FROM n"),
               Json::array({kVouchers, cash}));
    });
}

// Opened once per process. The check accepts the file only with exactly kVouchers vouchers and at
// least kAccounts accounts, and generate is handed over to fill it.
Db& shop() {
    static std::unique_ptr<Db> db = test::openBenchShop(
        dbPath(),
        [](Db& file) {
            return asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM acc_vouchers"))) == kVouchers &&
                   asInt(file.scalar(QStringLiteral("SELECT COUNT(*) FROM acc_accounts"))) >= kAccounts;
        },
        {}, generate);
    return *db;
}

// Read once and shared, so the form benches build their dialogs from the same chart without timing
// its read.
const Json& chart() {
    static const Json c = Books::chart(shop());
    return c;
}

// Two of every three names end in " Khan" (i % 3 nonzero) and the rest in " Ali". For example, i =
// 3 gives "Person 3 Ali" and i = 4 gives "Person 4 Khan".
const Json& people() {
    static const Json p = [] {
        Json out = Json::array();
        for (int i = 0; i < kPeople; ++i)
            out.push_back(Json{{"party", "Person " + std::to_string(i) + (i % 3 ? " Khan" : " Ali")}});
        return out;
    }();
    return p;
}

// One key typed into the field, as a keyboard gives it.
void typeKey(QWidget* target, int key, const QString& text) {
    // sendEvent delivers both events synchronously, so the field has handled the key before the
    // caller processes events.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// The layout reparents content to w, so destroying the Window also deletes the dialog that the
// benches create with new.
struct Window {
    explicit Window(QWidget* content) : w(std::make_unique<QWidget>()) {
        auto* box = new QVBoxLayout(w.get());
        box->addWidget(content);
        w->resize(1280, 800);
        w->show();
        // Lets the show and the layout take effect before anything is measured.
        QApplication::processEvents();
    }
    std::unique_ptr<QWidget> w;
};

// The first two calls open the shop and fill the books' cache outside the loop, so only the warm
// answer is timed.
void BM_ChartRead(benchmark::State& state) {
    shop();
    Books::chart(shop());
    for (auto _ : state) benchmark::DoNotOptimize(Books::chart(shop()));
    state.counters["accounts"] = double(chart().size());
}
BENCHMARK(BM_ChartRead)->Unit(benchmark::kMillisecond);

// Each iteration builds, shows, grabs and tears down a whole dialog. grab renders it to a pixmap,
// forcing a paint, and the dialog's destruction is timed too.
void BM_AddExpenseToPaintedForm(benchmark::State& state) {
    chart();
    for (auto _ : state) {
        auto* dialog = new _VoucherDialog(QStringLiteral("expense"), std::nullopt, chart());
        Window win(dialog);
        benchmark::DoNotOptimize(win.w->grab());
    }
}
BENCHMARK(BM_AddExpenseToPaintedForm)->Unit(benchmark::kMillisecond);

void BM_JournalPickerOpens(benchmark::State& state) {
    // Built once: only opening and closing the picker is timed.
    auto* dialog = new _VoucherDialog(QStringLiteral("journal"), std::nullopt, chart());
    Window win(dialog);
    KitCombo* combo = dialog->debitPicker()->combo();
    state.counters["items"] = combo->count();
    for (auto _ : state) {
        combo->showPopup();
        QApplication::processEvents();
        // Grabbing the popup's view makes its items paint while it is open.
        benchmark::DoNotOptimize(combo->view()->grab());
        combo->hidePopup();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_JournalPickerOpens)->Unit(benchmark::kMillisecond);

// "Kh" is typed before the loop, so each timed keystroke is the third letter. The untimed
// backspace puts the field back to "Kh" for the next iteration.
void BM_PartyKeystroke(benchmark::State& state) {
    auto* dialog = new _LoanDialog(QStringLiteral("loan_given"), std::nullopt, std::nullopt, chart(), people());
    Window win(dialog);
    QLineEdit* edit = dialog->partyField()->lineEdit();
    edit->setFocus();
    typeKey(edit, Qt::Key_K, QStringLiteral("K"));
    typeKey(edit, Qt::Key_H, QStringLiteral("h"));
    QApplication::processEvents();
    for (auto _ : state) {
        typeKey(edit, Qt::Key_A, QStringLiteral("a"));
        QApplication::processEvents();
        benchmark::DoNotOptimize(win.w->grab());
        state.PauseTiming();
        typeKey(edit, Qt::Key_Backspace, QString());
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PartyKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // An explicit platform choice is kept. The QApplication must exist before any widget is made.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

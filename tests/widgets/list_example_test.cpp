// The worked example of src/widgets/README.md: a list screen as later screens build one, and its
// offscreen test. Keep the two in step.
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include "core/fmt.h"
#include "core/records.h"
#include "core/theme.h"
#include "core/tr.h"
#include "data/api_client.h"
#include "data/app_db.h"
#include "data/data_bus.h"
#include "data/local_api.h"
#include "data/store.h"
#include "kit_fixture.h"
#include "widgets/async_view.h"
#include "widgets/feedback.h"
#include "widgets/fonts.h"
#include "widgets/kit_text.h"
#include "widgets/look.h"
#include "widgets/paged.h"
#include "widgets/search_field.h"

namespace kasro {
namespace {

// ---- the screen

class CustomerListScreen : public QWidget {
public:
    explicit CustomerListScreen(QWidget* parent = nullptr) : QWidget(parent) {
        // Figures over the whole shop: loaded once, again on every data change.
        m_dueText = new KitText(QString(), TextStyle{13, 600});
        m_dueText->setTranslated(false);
        m_summary = new LiveView<Json>(
            [] { return ApiClient::instance().get(QStringLiteral("/customers?paged=1&limit=1")); }, m_dueText,
            [this](const Json& s) {
                m_summaryData = s;
                sync();
            });
        m_search = new SearchField(QStringLiteral("Search name or phone"));
        // Rows are painted, never one widget per row: the list stays smooth at any length.
        m_list = new PagedList(loaderFor(QString()), rowPainter(),
                               {.pageSize = 50,
                                .id = QStringLiteral("customers"),
                                .emptyIcon = QStringLiteral("people_outline"),
                                .emptyTitle = QStringLiteral("No customers yet"),
                                .onTap = [this](const Json& row, int) { open(asStr(row["uid"])); }});
        // A new search is a new query: the list starts again at page 1; older answers are dropped.
        connect(m_search, &SearchField::changed, this, [this](const QString& q) { m_list->restart(loaderFor(q)); });

        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(16, 16, 16, 0);
        col->addWidget(m_summary);
        col->addWidget(m_search);
        col->addWidget(m_list, 1);
        onLookChanged(this, [this] {
            retranslate();
            sync();
        });
        retranslate();
        sync();
    }

    PagedList* list() const { return m_list; }
    SearchField* search() const { return m_search; }
    KitText* dueText() const { return m_dueText; }

private:
    static PagedView::Loader loaderFor(QString q) {
        return [q](int limit, qint64 offset) {
            return PageResult::get(QStringLiteral("/customers"), {{QStringLiteral("q"), q}}, limit, offset);
        };
    }

    static RowPainter rowPainter() {
        return RowPainter{.height = [](const Json&, int) { return 20; },
                          .paint =
                              [](QPainter& p, const QRect& r, const Json& row, const RowPaintState&) {
                                  p.setFont(uiFont(14, 600));
                                  p.setPen(AppColors::ink());
                                  p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, asStr(row["name"]));
                                  p.drawText(r, Qt::AlignRight | Qt::AlignVCenter,
                                             Fmt::money(row["balance"], QStringLiteral("Rs")));
                              }};
    }

    // Fixed texts of this screen (the kit's elements translate themselves).
    void retranslate() { m_search->setHint(QStringLiteral("Search name or phone")); }

    // State into widgets, in one place.
    void sync() {
        const Json sums = asMap(m_summaryData.value("sum", Json()));
        m_dueText->setText(kasro::tr(QStringLiteral("Due")) + QStringLiteral(": ") +
                           Fmt::money(sums.value("owed", Json(0)), QStringLiteral("Rs")));
    }

    QCoro::Task<> open(QString uid) {
        QPointer<CustomerListScreen> self(this);
        Json customer;
        try {
            QCoro::Task<Json> reading = ApiClient::instance().get(QStringLiteral("/customers/") + uid);
            customer = co_await std::move(reading);
        } catch (const ApiException& e) {
            if (self) showToast(this, e.message, {.error = true});
            co_return;
        }
        if (!self) co_return;  // the screen may have gone while the answer travelled
        showToast(this, asStr(customer["name"]));
    }

    LiveView<Json>* m_summary;
    KitText* m_dueText;
    SearchField* m_search;
    PagedList* m_list;
    Json m_summaryData = Json::object();
};

// ---- its test

TEST(ListScreenExample, TypingASearchShowsTheMatchingRows) {
    // The local router answers "/customers" from a fresh store, as the shop's owner.
    AppDb db(QStringLiteral(":memory:"));
    Repo::useDb(&db);
    LocalApi::caller = [] {
        Caller owner;
        owner.role = QStringLiteral("owner");
        owner.seeCost = true;
        return owner;
    };
    for (const char* name : {"Ali Raza", "Alina Khan", "Bilal Store", "Sana Medical"})
        test::runTask(
            Repo::job(&Repo::saveCustomer, Json::object({{"name", name}, {"opening_balance", 150}}), std::nullopt));

    test::KitWindow window(1280, 800);
    auto* screen = new CustomerListScreen;
    window.add(screen);
    auto names = [&] {
        QStringList out;
        for (const Json& row : screen->list()->data().rows()) out << asStr(row["name"]);
        return out;
    };
    auto waitFor = [&](int rows) {
        for (int i = 0; i < 200 && (screen->list()->view()->loading() || int(names().size()) != rows); ++i)
            test::pump(10);
    };
    waitFor(4);
    EXPECT_EQ(names().size(), 4);
    EXPECT_EQ(screen->dueText()->text(), "Due: Rs 600");

    screen->search()->lineEdit()->setFocus();
    QTest::keyClicks(screen->search()->lineEdit(), "ali");
    QTest::keyClick(screen->search()->lineEdit(), Qt::Key_Return);  // reports at once, no debounce wait
    waitFor(2);
    EXPECT_EQ(names(), (QStringList{"Ali Raza", "Alina Khan"}));
    EXPECT_EQ(screen->list()->data().total, 2);                // the paged answer's total of the matching rows
    EXPECT_EQ(screen->list()->list()->rowModel()->rows(), 2);  // two painted rows, no row widgets

    delete screen;
    LocalApi::caller = {};
    Repo::useDb(nullptr);
}

}  // namespace
}  // namespace kasro

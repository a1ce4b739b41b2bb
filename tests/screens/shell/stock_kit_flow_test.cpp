// The stock kit end to end from the signed-in shell, over the real store: a live list of stock moves
// on a page of the shell's stack, a stock count sent through apiCall, and a refused one.
#include <QTest>

#include "core/detached_task.h"
#include "data/api_client.h"
#include "screens/shell/shell_fixture.h"
#include "widgets/kit_views.h"
#include "widgets/page_frame.h"
#include "widgets/stock_kit.h"

namespace kasro::test {
namespace {

// A stock history page as the stock screens build it: a LiveList of the moves drawn with MoveTile.
class MovesPage : public PageFrame {
public:
    MovesPage() : PageFrame(QStringLiteral("Stock history")) {
        auto* col = new QVBoxLayout(body());
        col->setContentsMargins(0, 0, 0, 0);
        auto* header = new KitText(QStringLiteral("Stock history"), TextStyle{15, 700});
        list = new LiveList([] { return ApiClient::instance().get(QStringLiteral("/inventory/moves")); },
                            MoveTile::painter(true), header, {.emptyTitle = "No stock moves yet"});
        col->addWidget(list);
    }
    LiveList* list;
};

QCoro::Task<> countInto(std::optional<std::optional<Json>>* out, QWidget* context, QString uid, double qty) {
    std::function<QCoro::Task<Json>()> request = [uid, qty] {
        return ApiClient::instance().post("/inventory/batches/" + uid + "/adjust", Json{{"qty", qty}});
    };
    auto sending = apiCall<Json>(context, request);
    out->emplace(co_await std::move(sending));
}

class StockKitFlowTest : public ShellTest {
protected:
    // A product with opening stock through the store's own route; the uid of its batch.
    QString productWithStock(const char* name, double qty) {
        const Json made = runTask(ApiClient::instance().post(
            "/medicines", Json{{"name", name}, {"price", 50}, {"opening", Json{{"qty", qty}, {"cost", 30}}}}));
        const Json product = runTask(ApiClient::instance().get("/medicines/" + asStr(made["uid"])));
        return asStr(asList(product["batches"])[0]["uid"]);
    }
    std::optional<Json> count(QWidget* context, const QString& uid, double qty) {
        std::optional<std::optional<Json>> out;
        startDetached(countInto(&out, context, uid, qty));
        waitUntil([&] { return bool(out); });
        EXPECT_TRUE(out.has_value());
        return out ? *out : std::nullopt;
    }
};

TEST_F(StockKitFlowTest, AStockCountReloadsTheMovesQuietlyAndAnUnknownBatchIsRefused) {
    signIn(kOwner);
    const QString batch = productWithStock("Panadol", 20);
    ShellWindow w({1280, 800});
    auto* page = new MovesPage;
    w.stack->push(page);
    LiveList* list = page->list;
    waitUntil([&] { return !list->view()->loading() && list->view()->hasData(); });
    ASSERT_EQ(list->rows().size(), 1u);
    EXPECT_EQ(MoveTile::title(list->rows()[0], false), "Opening stock");

    int spinners = 0;
    QObject::connect(list->view(), &AsyncViewBase::stateChanged, list,
                     [&] { spinners += list->view()->showing() == AsyncViewBase::Showing::Loading; });
    const std::optional<Json> done = count(page, batch, 17);
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ((*done)["ok"], true);
    waitUntil([&] { return list->rows().size() >= 2; });
    ASSERT_EQ(list->rows().size(), 2u);
    EXPECT_EQ(spinners, 0);
    const Json& top = list->rows()[0];
    EXPECT_EQ(MoveTile::title(top, false), "Stock count");
    EXPECT_EQ(MoveTile::change(top), "-3");
    EXPECT_TRUE(MoveTile::subtitle(top, true).endsWith("Stock count"));
    EXPECT_EQ(list->list()->rowModel()->rows(), 2);
    EXPECT_EQ(w.toast(), "");

    // A uid that names no batch: the store's sentence as the toast, none for the caller, no new move.
    const std::optional<Json> refused = count(page, QStringLiteral("no-such-batch"), 5);
    EXPECT_FALSE(refused.has_value());
    EXPECT_EQ(w.toast(), "Batch not found");
    pump(20);
    EXPECT_EQ(list->rows().size(), 2u);
}

}  // namespace
}  // namespace kasro::test

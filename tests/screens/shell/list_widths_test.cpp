// The list pages at the window sizes shops use, from the signed-in shell with its menu: no chip,
// button or heading of a page's top is cut, in English and in Roman Urdu. The renders are kept for
// the eye in build/gallery/width-*.png.
#include <QAbstractButton>
#include <QTest>

#include "core/lang.h"
#include "screens/sales/sales_screen.h"
#include "screens/shell/shell_fixture.h"
#include "support/gallery.h"
#include "widgets/kit_button.h"
#include "widgets/kit_text.h"
#include "widgets/list_page.h"
#include "widgets/shell_nav.h"

namespace kasro::test {
namespace {

// What of a shown text does not show: a button narrower than its text or partly outside what its
// parents show, a heading cut with an ellipsis.
QStringList cutTexts(QWidget* root) {
    QStringList cut;
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
        if (!b->isVisible()) continue;
        auto* kit = qobject_cast<KitButton*>(b);
        const QString text = kit ? kit->shownLabel() : b->text();
        if (text.trimmed().isEmpty()) continue;
        const QRect seen = b->visibleRegion().boundingRect();
        if (b->width() < b->sizeHint().width() || seen.width() < b->width())
            cut << QStringLiteral("%1 (%2 of %3, %4 seen)")
                       .arg(text)
                       .arg(b->width())
                       .arg(b->sizeHint().width())
                       .arg(seen.width());
    }
    for (KitText* t : root->findChildren<KitText*>()) {
        if (!t->isVisible() || t->shownText().trimmed().isEmpty()) continue;
        for (const QString& line : t->linesFor(t->width()))
            if (line.endsWith(QChar(0x2026))) cut << t->shownText();
    }
    return cut;
}

struct Size {
    int width;
    int height;
};

class ListWidthsTest : public ShellTest {
protected:
    void TearDown() override {
        runTask(Lang::instance().set(QStringLiteral("en")));
        ShellTest::TearDown();
    }
    static bool until(const std::function<bool()>& done) { return waitUntil(done, 10000); }
    // A shop with two sizes of one product and a few bills, one on credit.
    void stockAndSell() {
        // Credit is given only to a saved customer.
        const Json customer =
            runTask(ApiClient::instance().post("/customers", Json{{"name", "Sana Bibi"}, {"phone", "03001234567"}}));
        const std::string customerUid = customer["uid"].get<std::string>();
        for (const char* size : {"185ml", "360ml"}) {
            const Json made = runTask(ApiClient::instance().post(
                "/medicines", Json{{"name", std::string("Head & Shoulders Shampoo - ") + size},
                                   {"price", 650},
                                   {"opening", Json{{"qty", 20}, {"cost", 500}}}}));
            const std::string uid = made["uid"].get<std::string>();
            for (int i = 0; i < 2; ++i)
                runTask(ApiClient::instance().post(
                    "/sales", Json{{"lines", Json::array({Json{{"medicine_uid", uid}, {"qty", 1 + i}}})},
                                   {"paid", i == 0 ? 650 * (1 + i) : 100},
                                   {"method", "cash"},
                                   {"customer_uid", i == 0 ? Json() : Json(customerUid)}}));
        }
    }
};

TEST_F(ListWidthsTest, NoTextOfAListPageIsCutAtTheSizesShopsUse) {
    signIn(kOwner);
    stockAndSell();
    ShellWindow w({1366, 768});
    QApplication::setActiveWindow(w.window);
    w.key(Qt::Key_F3);
    auto* sales = w.shell->page(QStringLiteral("sales"))->findChild<SalesScreen*>();
    if (!sales) sales = qobject_cast<SalesScreen*>(w.shell->page(QStringLiteral("sales")));
    ASSERT_NE(sales, nullptr);
    struct Page {
        const char* name;
        ListPage* page;
    };
    const std::vector<Page> pages = {{"sales", sales}};
    const std::vector<Size> sizes = {{1024, 768}, {1280, 720}, {1366, 768}, {1920, 1080}};
    for (const Page& p : pages) {
        for (const Size& s : sizes) {
            for (const char* lang : {"en", "ur"}) {
                SCOPED_TRACE(
                    QStringLiteral("%1 %2x%3 %4").arg(p.name).arg(s.width).arg(s.height).arg(lang).toStdString());
                runTask(Lang::instance().set(QString::fromLatin1(lang)));
                w.resize({s.width, s.height});
                ASSERT_TRUE(until([&] { return !p.page->view()->loading() && p.page->view()->result(); }));
                pump(20);
                ASSERT_TRUE(p.page->isVisible());
                EXPECT_TRUE(p.page->wide());
                EXPECT_EQ(p.page->data().rows().size(), 4u);
                EXPECT_EQ(cutTexts(p.page), QStringList());
                // The top and the first row are inside the window.
                const QRect top(p.page->top()->mapTo(w.window, QPoint(0, 0)), p.page->top()->size());
                EXPECT_TRUE(w.window->rect().contains(top));
                EXPECT_TRUE(saveGallery(w.window, QStringLiteral("width-%1-%2x%3-%4")
                                                      .arg(QString::fromLatin1(p.name))
                                                      .arg(s.width)
                                                      .arg(s.height)
                                                      .arg(QString::fromLatin1(lang))));
            }
        }
    }
}

}  // namespace
}  // namespace kasro::test

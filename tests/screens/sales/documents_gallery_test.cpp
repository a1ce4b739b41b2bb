// Renders the quotations list, the quotation page and its conversion sheet and the sale page, wide
// and narrow, light and dark, English and Roman Urdu, to build/gallery/quotations-*, quotation-*,
// quotation-convert-* and sale-detail-*.png.
#include "documents_fixture.h"
#include "screens/sales/quotation_detail_screen.h"
#include "screens/sales/quotations_screen.h"
#include "screens/sales/sale_detail_screen.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/app_style.h"

namespace kasro {
namespace {

using test::DocumentsTest;
using test::runTask;
using test::settle;

// Each case starts with two stocked products and one customer, so the rendered pages show lines in
// plain units, lines in packs, and a named customer.
class DocumentsGallery : public DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        tea = stocked("Tea", 100, 10);
        // Panadol has 140 Tablets in stock, with strips of 10 and boxes of 100. That stock reads
        // as 1 Box + 4 Strip, so the pages show pack wording.
        pills = stocked("Panadol", 5, 140,
                        Json::object({{"unit", "Tablet"},
                                      {"strip_unit", "Strip"},
                                      {"strip_size", 10},
                                      {"pack_unit", "Box"},
                                      {"pack_size", 100}}));
        zara = customer("Zara Ahmed", "03001234567");
    }
    // Each look of the window is checked for Roman Urdu once, then rendered everywhere.
    void render(const QString& prefix, QWidget* checked, const std::function<void()>& each = {}) {
        // Translation is checked once, on the given widget, before any look is rendered. The
        // prefix is streamed with the failure so it names the gallery.
        EXPECT_TRUE(test::fullyTranslated(checked)) << prefix.toStdString();
        // The lambda is given each GalleryLook. It runs `each` if one was passed, then settles
        // events so the look's changes are drawn before the gallery moves on.
        test::renderGallery(window->window, prefix, test::kGallerySizes, [&](const test::GalleryLook&) {
            if (each) each();
            settle();
        });
    }
    Json tea;
    Json pills;
    QString zara;
};

TEST_F(DocumentsGallery, QuotationsList) {
    // One quotation has a customer and pack quantities and one is a walk-in single line, so the
    // rows show both kinds.
    quote(Json::array({saleLine(tea, 2), saleLine(pills, 30)}), zara);
    quote(Json::array({saleLine(tea, 1)}));
    auto* screen = new QuotationsScreen([] {});
    window->add(screen);
    // Rendering waits for the first load; otherwise the shots would show the loading state.
    ASSERT_TRUE(until([&] { return !screen->list()->view()->loading(); }));
    render(QStringLiteral("quotations"), screen);
}

TEST_F(DocumentsGallery, QuotationPageAndSheet) {
    // 200 tablets against 140 in stock makes this quotation short, so its page is rendered with
    // the stock notice.
    const Json q = quote(Json::array({saleLine(tea, 3), saleLine(pills, 200)}), zara);
    auto* page = openPage(new QuotationDetailScreen(textOf(q["uid"])));
    ASSERT_TRUE(until([&] { return page->view()->showing() == AsyncViewBase::Showing::Content; }));
    render(QStringLiteral("quotation"), page);

    // A second quotation that stock can cover, so its convert button can open the sheet.
    const Json open = quote(Json::array({saleLine(tea, 3)}), zara);
    auto* second = openPage(new QuotationDetailScreen(textOf(open["uid"])));
    ASSERT_TRUE(until([&] { return second->view()->showing() == AsyncViewBase::Showing::Content; }));
    // Closes any sheet still open, taps convert and selects partial payment. It is also passed as
    // `each`, so every look gets a freshly opened sheet with the paid field showing.
    const auto openSheet = [&] {
        for (AppSheet* s : window->window->findChildren<AppSheet*>())
            if (!s->isFinished()) s->dismiss();
        settle();
        click(second->convertButton());
        if (auto* sheet = this->openSheet<ConvertSheet>()) sheet->choose(QStringLiteral("partial"));
    };
    openSheet();
    render(QStringLiteral("quotation-convert"), window->window, openSheet);
}

TEST_F(DocumentsGallery, SalePage) {
    // Paying 100 in cash leaves the sale short of its total, since the three teas alone come to
    // 300. That leaves a balance on Zara.
    const Json sale = storeSale(Json::object({{"lines", Json::array({saleLine(tea, 3), saleLine(pills, 24)})},
                                              {"customer_uid", toStd(zara)},
                                              {"paid", 100},
                                              {"method", "cash"}}));
    auto* page = openPage(new SaleDetailScreen(textOf(sale["uid"])));
    ASSERT_TRUE(until([&] { return page->view()->showing() == AsyncViewBase::Showing::Content; }));
    // The balance must show the udhaar card before the shots are taken.
    EXPECT_FALSE(page->udhaarCard()->isHidden());
    render(QStringLiteral("sale-detail"), page);
}

}  // namespace
}  // namespace kasro

// Renders the Sales page (bills and items sold) and the Reports page, wide and narrow, light and dark,
// English and Roman Urdu, to build/gallery/sales-*, sales-items-* and reports-*.png.
#include "../sales/documents_fixture.h"
#include "screens/common/items_sold_view.h"
#include "screens/reports/report_cards.h"
#include "screens/reports/reports_screen.h"
#include "screens/sales/sales_screen.h"
#include "support/gallery.h"
#include "support/translation.h"

namespace kasro {
namespace {

using test::DocumentsTest;
using test::settle;

class SalesReportsGallery : public DocumentsTest {
protected:
    // The data holds three products and one customer. There are three sales: a cash walk-in sale
    // with two lines, a part-paid sale to Zara, and a sale to Zara with no payment.
    void SetUp() override {
        DocumentsTest::SetUp();
        const Json tea = stocked("Tapal Tea", 80, 40);
        const Json pills = stocked("Panadol", 5, 400,
                                   Json::object({{"unit", "Tablet"},
                                                 {"strip_unit", "Strip"},
                                                 {"strip_size", 10},
                                                 {"pack_unit", "Box"},
                                                 {"pack_size", 100}}));
        stocked("Lux Soap", 40, 12);
        const QString zara = customer("Zara Ahmed", "03001234567");
        storeSale(Json::object(
            {{"lines", Json::array({saleLine(tea, 2), saleLine(pills, 30)})}, {"paid", 310}, {"method", "cash"}}));
        storeSale(Json::object({{"lines", Json::array({saleLine(tea, 5)})},
                                {"customer_uid", toStd(zara)},
                                {"paid", 100},
                                {"method", "cash"}}));
        storeSale(Json::object({{"lines", Json::array({saleLine(pills, 120)})}, {"customer_uid", toStd(zara)}}));
    }
    // First every text in the checked widget must have a translation. Then each gallery look runs
    // the callback and settles before it is captured.
    void render(const QString& prefix, QWidget* checked, const std::function<void()>& each = {}) {
        EXPECT_TRUE(test::fullyTranslated(checked)) << prefix.toStdString();
        test::renderGallery(window->window, prefix, test::kGallerySizes, [&](const test::GalleryLook&) {
            if (each) each();
            settle();
        });
    }
};

TEST_F(SalesReportsGallery, SalesBills) {
    auto* screen = new SalesScreen;
    window->add(screen);
    // The three stored sales must all be listed before rendering. Each look waits for them again,
    // since a new look may reload the list.
    ASSERT_TRUE(until([&] { return !screen->view()->loading() && screen->data().rows().size() == 3; }));
    render(QStringLiteral("sales"), screen,
           [&] { until([&] { return !screen->view()->loading() && screen->data().rows().size() == 3; }); });
}

TEST_F(SalesReportsGallery, SalesItemsSold) {
    auto* screen = new SalesScreen;
    window->add(screen);
    screen->showItems(true);
    const auto ready = [&] {
        until([&] {
            return screen->itemsView() && screen->itemsView()->loader()->showing() == ReportLoader::Showing::Content;
        });
    };
    ready();
    // Two rows, since only Tea and Panadol were sold; the soap never was.
    ASSERT_EQ(screen->itemsView()->rows().size(), 2u);
    render(QStringLiteral("sales-items"), screen, ready);
}

TEST_F(SalesReportsGallery, Reports) {
    auto* screen = new ReportsScreen;
    window->add(screen);
    // The main view and both report cards load on their own, so all three must show content before
    // a picture is taken.
    const auto ready = [&] {
        until([&] {
            return screen->view()->showing() == AsyncViewBase::Showing::Content &&
                   screen->rushHours()->loader()->showing() == ReportLoader::Showing::Content &&
                   screen->deadStock()->loader()->showing() == ReportLoader::Showing::Content;
        });
    };
    ready();
    render(QStringLiteral("reports"), screen, ready);
}

}  // namespace
}  // namespace kasro

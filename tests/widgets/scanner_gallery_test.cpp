// Renders the camera scanner page (camera, typed panel, banners) and the barcode field (empty,
// EAN-13, Code 128, undrawable) wide and narrow, light and dark, English and Roman Urdu, to
// build/gallery/scanner-*.png and barcode-box-*.png.
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/barcode_fixture.h"
#include "core/theme.h"
#include "kit_fixture.h"
#include "support/fake_platform.h"
#include "support/gallery.h"
#include "support/translation.h"
#include "widgets/barcode_box.h"
#include "widgets/kit_button.h"
#include "widgets/scanner.h"

namespace kasro {
namespace {

// One handler always succeeds with a fixed message that ends in the code. The other always answers
// with unknownBarcode's refusal, giving the banner both of its looks.
QCoro::Task<ScanResult> addedOk(QString code) { co_return ScanResult{true, "Added 1 Strip: Panadol 500mg " + code}; }
QCoro::Task<ScanResult> refused(QString code) { co_return unknownBarcode(code); }

// One picture set. Without a camera the fake's device list is emptied so the typed panel shows.
// continuous picks both the title and the page's mode, and fail swaps in the refusing handler.
struct ScannerShot {
    const char* name;
    bool camera;
    bool continuous;
    std::vector<QString> codes;  // typed in before the pictures
    bool fail;
};

TEST(ScannerGallery, TheScannerPageInItsStates) {
    const std::vector<ScannerShot> shots = {
        {"scanner-camera", true, true, {}, false},
        {"scanner-added", true, true, {"8964000111222", "8964000111239"}, false},
        {"scanner-typed", false, false, {"8901234567"}, true},
    };
    for (const ScannerShot& shot : shots) {
        // Each shot installs fresh fakes, and the registry is cleared at the end. A camera session
        // or device list from one shot never reaches the next.
        const test::FakePlatform fakes = test::installFakePlatform();
        if (!shot.camera) fakes.camera->devices.clear();
        auto* window = new QWidget;
        auto* page = new ScannerPage(shot.continuous ? "Scan to sell" : "Find by barcode",
                                     shot.fail ? ScanHandler(refused) : ScanHandler(addedOk), shot.continuous);
        auto* col = new QVBoxLayout(window);
        col->setContentsMargins(0, 0, 0, 0);
        col->addWidget(page);
        window->resize(1280, 800);
        window->show();
        test::settle();
        // The preview is reached only when a camera session opened and offers a preview widget.
        // The typed-panel shot skips it.
        if (shot.camera && fakes.camera->lastSession && fakes.camera->lastSession->preview) {
            // The fake camera's live picture: a shelf still with a barcode in it.
            QWidget* preview = fakes.camera->lastSession->preview;
            QPalette pal = preview->palette();
            // A generated EAN-13 image becomes the preview's background brush. Auto-fill makes the
            // widget paint it, standing in for the live picture.
            const QImage still =
                test::printed(test::written(ZXing::BarcodeFormat::EAN13, "5012345678900"), 3, 1280, 720);
            pal.setBrush(QPalette::Window, QBrush(still));
            preview->setPalette(pal);
            preview->setAutoFillBackground(true);
        }
        // The codes are run through the page's own handler before rendering, so the banner and the
        // added count appear in the pictures.
        for (const QString& code : shot.codes) test::runTask(page->handle(code, true));
        test::renderGallery(window, shot.name, test::kGallerySizes);
        EXPECT_TRUE(test::fullyTranslated(page)) << shot.name;
        delete window;
        PlatformRegistry::instance().clear();
    }
}

TEST(ScannerGallery, TheBarcodeFieldInItsStates) {
    test::installFakePlatform();
    auto* window = new QWidget;
    auto* scroll = new QScrollArea(window);
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(16);
    // The four codes are empty, 13 digits, ASCII text and a code with an accented letter. The
    // checks below expect an empty frame for the first, drawable previews for the next two and
    // none for the last.
    const std::vector<QString> codes = {"", "5012345678900", "KS-TEA-250G", QStringLiteral("caf\u00e9-7")};
    std::vector<BarcodeBox*> boxes;
    for (const QString& code : codes) {
        auto* box = new BarcodeBox("Barcode", code);
        boxes.push_back(box);
        col->addWidget(box);
    }
    col->addStretch(1);
    scroll->setWidget(content);
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    window->resize(1280, 800);
    window->show();
    test::settle();
    EXPECT_TRUE(boxes[0]->frame()->empty());
    EXPECT_TRUE(boxes[1]->frame()->preview()->drawable());
    EXPECT_TRUE(boxes[2]->frame()->preview()->drawable());
    EXPECT_FALSE(boxes[3]->frame()->preview()->drawable());
    // The callback, given each look, repaints the scroll content with the current background
    // colour, so the area around the fields follows the theme in every picture.
    test::renderGallery(window, "barcode-box", test::kGallerySizes, [&](const test::GalleryLook&) {
        QPalette pal = content->palette();
        pal.setColor(QPalette::Window, AppColors::bg());
        content->setPalette(pal);
        content->setAutoFillBackground(true);
    });
    EXPECT_TRUE(test::fullyTranslated(window));
    delete window;
    PlatformRegistry::instance().clear();
}

}  // namespace
}  // namespace kasro

// The shared selling pieces: error box and toast, the time of a date-time, the full-screen switch.
#include "screens/selling/selling_common.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/theme.h"
#include "data/api_exception.h"
#include "screens/common/pos_fullscreen.h"
#include "support/coro.h"
#include "widgets/error_box.h"
#include "widgets/kit_fixture.h"
#include "widgets/kit_text.h"

namespace kasro::test {
namespace {

// The expected values show that timeOf takes the hours and minutes after either a space or a "T".
// It gives an empty string when the stored value has no time part or is null.
TEST(SellingCommon, TimeOfAStoredDateTime) {
    EXPECT_EQ(timeOf(Json("2025-06-14 09:07:33")), "09:07");
    EXPECT_EQ(timeOf(Json("2025-06-14T23:59")), "23:59");
    EXPECT_EQ(timeOf(Json("2025-06-14")), "");
    EXPECT_EQ(timeOf(Json()), "");
    // payMethodLabel reads an empty method as "Cash" and capitalises "easypaisa". A method it has
    // no label for, such as "card", comes back unchanged.
    EXPECT_EQ(payMethodLabel(Json("")), "Cash");
    EXPECT_EQ(payMethodLabel(Json("easypaisa")), "Easypaisa");
    EXPECT_EQ(payMethodLabel(Json("card")), "card");
}

// The message of a service error is shown as an error toast. Any other exception is replaced by a
// generic sentence, so its inner detail never reaches the screen. A network error with status 0
// still keeps its own wording.
TEST(SellingCommon, ShowErrorWordsServiceErrorsAndHidesOthers) {
    KitWindow window(1000);
    showError(window.page, ApiException("Not enough stock.", "conflict", 409));
    ASSERT_NE(window.frame->currentToast(), nullptr);
    EXPECT_EQ(window.frame->currentToast()->message(), "Not enough stock.");
    EXPECT_TRUE(window.frame->currentToast()->isError());
    // The path inside this runtime_error must not show; the generic sentence is expected instead.
    showError(window.page, std::make_exception_ptr(std::runtime_error("disk I/O error at /secret/path")));
    EXPECT_EQ(window.frame->currentToast()->message(), "Something went wrong. Please try again.");
    showError(window.page, std::make_exception_ptr(ApiException("Offline.", "network", 0)));
    EXPECT_EQ(window.frame->currentToast()->message(), "Offline.");
}

TEST(SellingCommon, FullScreenTellsListenersOnlyOfChanges) {
    // The shared switch is turned off before the spy exists, so whatever state earlier tests left
    // is not counted.
    PosFullScreen::exit();
    QSignalSpy told(&PosFullScreen::active(), &BoolNotifier::changed);
    PosFullScreen::exit();  // already off
    EXPECT_EQ(told.count(), 0);
    // Two toggles flip the value on and then off, and each flip is one notification.
    PosFullScreen::toggle();
    EXPECT_TRUE(PosFullScreen::active().value());
    PosFullScreen::toggle();
    EXPECT_FALSE(PosFullScreen::active().value());
    EXPECT_EQ(told.count(), 2);
    // setValue(true) and then exit() each change the value, which takes the count from 2 to 4.
    PosFullScreen::active().setValue(true);
    PosFullScreen::exit();
    EXPECT_EQ(told.count(), 4);
    EXPECT_FALSE(PosFullScreen::active().value());
}

TEST(SellingCommon, ErrorBoxTranslatesItsMessageAndFollowsTheTheme) {
    ErrorBox box("Something went wrong. Please try again.");
    EXPECT_EQ(box.textLabel()->textStyle().weight, 600);
    EXPECT_EQ(box.textLabel()->currentColor(), AppColors::redInk());
    EXPECT_EQ(ErrorBox::borderColor(), QColor(0xFFF3B4AE));
    // In Urdu the shown text only has to differ from the English source; the translation itself is
    // not checked here.
    setLang("ur");
    EXPECT_NE(box.textLabel()->shownText(), "Something went wrong. Please try again.");
    setLang("en");
    // The first dark theme found is enough to prove that the border colour follows the theme. The
    // loop stops after it.
    for (const ShopTheme& theme : shopThemes()) {
        if (!theme.dark) continue;
        setTheme(theme.id);
        EXPECT_EQ(ErrorBox::borderColor(), QColor(0xFF6E2F2C));
        break;
    }
    // The default theme is put back so that later tests start from it.
    setTheme("emerald");
}

}  // namespace
}  // namespace kasro::test

/*
 * Checks link opening against a fake platform that is installed in SetUp and cleared in TearDown,
 * with a manual clock so toasts stay up. One test checks the exact chat URL the platform received.
 * The other checks that a failed or unparsable link shows an error toast, and that no toast
 * appears while the window is hidden.
 */
#include "widgets/links.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "kit_fixture.h"
#include "support/fake_platform.h"
#include "widgets/kit_text.h"

namespace kasro {
namespace {

using test::KitWindow;
using test::runTask;

class Links : public ::testing::Test {
protected:
    void SetUp() override { platform = test::installFakePlatform(); }
    void TearDown() override { PlatformRegistry::instance().clear(); }
    test::FakePlatform platform{};
    test::ManualTimers timers;  // a toast stays until the test moves the clock
};

TEST_F(Links, WhatsAppOpensTheSupportChatWithTheGreeting) {
    KitWindow window(800);
    runTask(openWhatsApp(window.page));
    // Exactly one URL reaches the platform, and a successful open shows no toast.
    ASSERT_EQ(platform.links->opened.size(), 1);
    const QString opened = platform.links->opened.first().toString(QUrl::FullyEncoded);
    EXPECT_TRUE(opened.endsWith("?text=Assalam%20o%20Alaikum%2C%20I%20need%20help%20with%20Kasro."))
        << opened.toStdString();
    EXPECT_TRUE(opened.startsWith("https://")) << opened.toStdString();
    EXPECT_TRUE(opened.contains(QRegularExpression("/[0-9]+\\?text="))) << opened.toStdString();
    EXPECT_EQ(window.frame->currentToast(), nullptr);
    EXPECT_FALSE(webAppAddress().isEmpty());
}

TEST_F(Links, ALinkThatCannotOpenShowsAnErrorOnlyWhileTheScreenIsShown) {
    KitWindow window(800);
    platform.links->succeeds = false;
    runTask(openLink(window.page, "https://kasro.app/help"));
    Toast* toast = window.frame->currentToast();
    ASSERT_TRUE(toast);
    EXPECT_TRUE(toast->isError());
    EXPECT_EQ(toast->message(), "Could not open the link.");
    window.frame->hideToast();

    platform.links->succeeds = true;
    runTask(openLink(window.page, "not a link at all"));  // does not parse: the platform is not asked
    EXPECT_EQ(platform.links->opened.size(), 1);
    EXPECT_TRUE(window.frame->currentToast());
    window.frame->hideToast();

    platform.links->succeeds = false;
    // With the window hidden, the failed open shows no toast. The count rising to 2 shows the
    // platform was still asked.
    window.window->hide();
    runTask(openLink(window.page, "tel:+923001234567"));
    EXPECT_EQ(platform.links->opened.size(), 2);
    EXPECT_EQ(window.frame->currentToast(), nullptr);
}

}  // namespace
}  // namespace kasro

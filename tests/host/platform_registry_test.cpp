/*
 * Checks that installing the test fakes fills the process-wide registry with seven facilities in a
 * fixed order, that the fake secure storage fails on demand without keeping a value, and that
 * clear() drops every facility and the order.
 */
#include "platform/platform_registry.h"

#include <gtest/gtest.h>

#include "support/coro.h"
#include "support/fake_platform.h"

namespace kasro {
namespace {

TEST(PlatformRegistry, FakesReplaceTheFacilitiesAndClearEmptiesThem) {
    auto& registry = PlatformRegistry::instance();
    const test::FakePlatform fakes = test::installFakePlatform();
    EXPECT_EQ(registry.registrationOrder(), QStringList({"short_sounds", "camera", "file_picker", "secure_storage",
                                                         "printing", "sharing", "link_launcher"}));
    EXPECT_EQ(registry.secureStorage(), fakes.secureStorage);
    EXPECT_EQ(registry.linkLauncher(), fakes.links);

    // The fake keyring can be made unreachable, as on a machine without one.
    fakes.secureStorage->reachable = false;
    // While the fake is unreachable, a write reports failure and stores nothing.
    const SecureResult result = test::runTask(registry.secureStorage()->write("token", "abc"));
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(fakes.secureStorage->values.isEmpty());

    registry.clear();
    EXPECT_EQ(registry.shortSounds(), nullptr);
    EXPECT_EQ(registry.camera(), nullptr);
    EXPECT_TRUE(registry.registrationOrder().isEmpty());
}

}  // namespace
}  // namespace kasro

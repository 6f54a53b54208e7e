// The device profile is one of our own formats on the mapper: a misspelt key fails the profile
// instead of silently leaving a default in place.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "engine/app/DeviceProfile.h"

namespace {

std::string ErrorOf(std::string_view text) {
    try {
        engine::DeviceProfile::FromJson(text);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no error)";
}

TEST(DeviceProfileRecord, RefusesUnknownKeysAtEveryLevelAndReadsBackWhatItWrites) {
    engine::DeviceProfile profile;
    profile.platform = engine::Platform::IOS;
    profile.cutouts = {{1, 2, 3, 4}};
    EXPECT_EQ(engine::DeviceProfile::FromJson(profile.ToJson()), profile);

    EXPECT_NE(ErrorOf(R"({"platfrom": "iOS"})").find("DeviceProfile: unknown key \"platfrom\""),
              std::string::npos)
        << ErrorOf(R"({"platfrom": "iOS"})");
    EXPECT_NE(ErrorOf(R"({"screen": {"width": 10, "height": 10, "dpi": 3}})")
                  .find("DeviceProfile.screen: unknown key \"dpi\""),
              std::string::npos);
    EXPECT_NE(ErrorOf(R"({"screen": {"width": 10, "height": 10, "cutouts": [{"x": 1, "w": 2}]}})")
                  .find("DeviceProfile.screen.cutouts[0]: unknown key \"w\""),
              std::string::npos);
}

}  // namespace

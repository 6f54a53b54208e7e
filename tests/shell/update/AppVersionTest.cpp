#include <gtest/gtest.h>

#include "shell/update/AppVersion.h"

namespace Orn {
namespace {

TEST(AppVersionTest, DottedVersionsCompareNumericallyPartByPart) {
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    const Case cases[] = {
        {"1.2.0", "1.10.0", -1},
        {"1.0.9", "1.0.10", -1},
        {"1.10.0", "1.2.0", 1},
        {"1.2", "1.2.0", 0},
        {"1.2.0.0", "1.2", 0},
        {"01.02", "1.2", 0},
        {"2", "10", -1},
        {"1.2.3", "1.2.3", 0},
        {"", "0", 0},
        {"", "0.0.1", -1},
        // Numbers longer than any integer type still compare by value.
        {"1.99999999999999999999", "1.100000000000000000000", -1},
        // The text after a part's number decides between equal numbers.
        {"1.2.0", "1.2.0b", -1},
        {"1.2.0a", "1.2.0b", -1},
        {"1.10a", "1.9z", 1},
        // A part without a number sorts after every part that has one.
        {"1.x", "1.999", 1},
        {"1.beta", "1.alpha", 1},
        {"1.2", "1.2.rc", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(CompareAppVersions(c.a, c.b), c.order);
        EXPECT_EQ(CompareAppVersions(c.b, c.a), -c.order);
    }
}

}  // namespace
}  // namespace Orn

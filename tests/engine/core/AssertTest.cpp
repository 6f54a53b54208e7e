#include <gtest/gtest.h>

#include "engine/core/Assert.h"
#include "engine/core/Object.h"

namespace engine {
namespace {

TEST(AssertTest, TheConditionIsEvaluatedOnlyWhereChecksAreOn) {
    int evaluated = 0;
    ORN_ASSERT(++evaluated > 0, "counts its evaluations");
    EXPECT_EQ(evaluated, ORN_ASSERTS ? 1 : 0);
}

#if ORN_ASSERTS
TEST(AssertDeathTest, AFailedCheckNamesTheConditionTheMessageAndThePlace) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int answer = 41;
    EXPECT_DEATH(ORN_ASSERT(answer == 42, "the answer is off by one"),
                 "AssertTest.cpp:[0-9]+: internal check failed: answer == 42: the answer is off by one");
}

TEST(AssertDeathTest, AnIndexTheSlotTableNeverHandedOutIsCaught) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An index far past every slot handed out: without the check the read lands in a page that
    // does not exist.
    EXPECT_DEATH(detail::ObjectSlots::Valid(0xfffff000u, 1), "never handed out");
}
#endif

}  // namespace
}  // namespace engine

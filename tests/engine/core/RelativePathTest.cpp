/*
 * Tables relative paths against the strict and lenient rules: an empty problem text means the path
 * is accepted, and anything else means it is refused.
 */
#include <gtest/gtest.h>

#include "engine/core/RelativePath.h"

namespace engine {
namespace {

TEST(RelativePath, StrictAndLenientRulesDifferOnlyWhereNothingCanLeaveTheFolder) {
    struct Case {
        const char* name;
        bool strictOk;
        bool lenientOk;
    } cases[] = {
        {"ui/main", true, true},    {"x.y.z", true, true},    {"ui\\main", false, true},
        {"a//b", false, true},      {"a/./b", false, true},   {"a/", false, true},
        {"", false, false},         {"/etc/x", false, false}, {"\\\\srv\\x", false, false},
        {"C:/x", false, false},     {"../x", false, false},   {"a/..", false, false},
        {"a\\..\\b", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RelativePathProblem(c.name, PathRules::Strict).empty(), c.strictOk) << c.name;
        EXPECT_EQ(RelativePathProblem(c.name, PathRules::Lenient).empty(), c.lenientOk) << c.name;
    }
    // The explicit length keeps the embedded zero byte in the view; built from the bare literal it
    // would end at "a" and pass.
    EXPECT_FALSE(RelativePathProblem(std::string_view("a\0b", 3), PathRules::Lenient).empty());
    // CheckRelativePath turns such a problem into an exception.
    EXPECT_THROW(CheckRelativePath("../x", "entry"), std::invalid_argument);
}

}  // namespace
}  // namespace engine

// The invariant walk catches a corrupted runtime and names what is broken; in a validation build it
// runs by itself after every outermost step and manager operation.
#include "tests/shell/tasks/TaskTestSupport.h"

namespace Orn::Tasks::test {
namespace {

using TaskValidationDeathTest = TaskTest;

struct Corruption {
    const char* name;
    void (*apply)(RoutineBase& root, RoutineBase& child);
    const char* invariant;
};

const Corruption kCorruptions[] = {
    {"child points to no parent",
     [](RoutineBase&, RoutineBase& child) { Runtime::SetParentPointer(child, nullptr); },
     "a child's parent does not list it"},
    {"child listed twice",
     [](RoutineBase& root, RoutineBase& child) { Runtime::MutableChildren(root).push_back(&child); },
     "a routine is not listed once by its parent"},
    {"child given back while listed", [](RoutineBase&, RoutineBase& child) { RoutineBase::Release(&child); },
     "a child in a list is free"},
};

TEST_F(TaskValidationDeathTest, WalkNamesTheBrokenInvariant) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto waits = []() -> CTask<> { co_await RoutineBase::WaitForNextFrame(); };
    CTask<> root = waits();
    manager.Run(root);
    ASSERT_EQ(root.Base()->GetChildren().size(), 1u);
    RoutineBase* child = root.Base()->GetChildren()[0];
    Internal::ValidateRuntime();  // intact: passes
    for (const Corruption& c : kCorruptions) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                c.apply(*root.Base(), *child);
                Internal::ValidateRuntime();
            },
            c.invariant);
        if constexpr (Internal::kValidate) {
            // The validation build finds it without being asked, at the next manager operation.
            EXPECT_DEATH(
                {
                    c.apply(*root.Base(), *child);
                    Frame();
                },
                c.invariant);
        }
    }
}

}  // namespace
}  // namespace Orn::Tasks::test

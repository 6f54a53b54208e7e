#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "shell/tasks/detail/ChildList.h"

namespace Orn::Tasks::Internal {
namespace {

// The list against a std::vector doing the same, over random additions, removals anywhere
// (which slide either side of a long list), truncations and drains that add entries while they
// run: the inline-to-heap move, the front slack and its reuse all have to keep order and content.
TEST(ChildListTest, BehavesAsAnOrderedListWhateverItsStorage) {
    std::mt19937 random(26);
    // A routine is listed once at most; stand-ins with distinct addresses are enough here.
    std::uintptr_t made = 0;
    auto fresh = [&] { return reinterpret_cast<RoutineBase*>(++made * 64); };
    ChildList list;
    std::vector<RoutineBase*> model;
    auto expectSame = [&](int step) {
        ASSERT_EQ(list.size(), model.size()) << "step " << step;
        ASSERT_EQ(std::vector<RoutineBase*>(list.begin(), list.end()), model) << "step " << step;
    };
    for (int step = 0; step < 20000; ++step) {
        const unsigned op = random() % 100;
        if (op < 55 || model.empty()) {
            RoutineBase* name = fresh();
            list.push_back(name);
            model.push_back(name);
        } else if (op < 90) {
            const std::size_t at = random() % model.size();
            EXPECT_EQ(list.Find(model[at]), std::find(model.begin(), model.end(), model[at]) - model.begin());
            list.EraseAt(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        } else if (op < 95) {
            const std::size_t keep = random() % (model.size() + 1);
            list.Truncate(keep);
            model.resize(keep);
        } else {
            std::vector<RoutineBase*> drained;
            const bool addWhileDraining = random() % 2;
            RoutineBase* added = fresh();
            list.DrainEach([&](RoutineBase* child) {
                EXPECT_EQ(list.Find(child), list.size()) << "a drained entry is still listed";
                drained.push_back(child);
                if (addWhileDraining && drained.size() == 1) list.push_back(added);
            });
            EXPECT_EQ(drained, model);
            model.clear();
            if (addWhileDraining && !drained.empty()) model.push_back(added);
        }
        expectSame(step);
    }
    EXPECT_EQ(list.Find(reinterpret_cast<RoutineBase*>(1)), list.size());
}

}  // namespace
}  // namespace Orn::Tasks::Internal

/*
 * Checks that a scope object reports a boot phase as entered when it is built and as left exactly
 * once, whichever way the scope ends. A static observer appends each (phase, enters) pair to one
 * shared list, and the tests compare that list in order. The fixture empties the list and installs
 * the observer before a test, then removes it afterwards.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "shell/app/BootPhases.h"

namespace Orn {
namespace {

using Mark = std::pair<BootPhase, bool>;
std::vector<Mark> marks;

class BootPhaseScopeTest : public ::testing::Test {
protected:
    void SetUp() override {
        marks.clear();
        BootPhases::SetObserver([](BootPhase phase, bool enters) { marks.emplace_back(phase, enters); });
    }
    void TearDown() override { BootPhases::SetObserver(nullptr); }
};

TEST_F(BootPhaseScopeTest, AStageThatThrowsIsStillLeft) {
    EXPECT_THROW(
        {
            BootPhaseScope phase(BootPhase::Manifests);
            throw std::runtime_error("stage failed");
        },
        std::runtime_error);
    EXPECT_EQ(marks, (std::vector<Mark>{{BootPhase::Manifests, true}, {BootPhase::Manifests, false}}));
}

TEST_F(BootPhaseScopeTest, LeftOnceWhetherEarlyOrAtTheEndAndMovedScopesLeaveOnlyFromTheirNewOwner) {
    {
        BootPhaseScope phase(BootPhase::VersionRequest);
        phase.Leave();
        phase.Leave();
    }
    std::optional<BootPhaseScope> handedOn;
    {
        BootPhaseScope boot(BootPhase::Boot);
        // Ownership of Boot moves out here, so the end of this block adds no mark: the list holds
        // two for VersionRequest and one for entering Boot.
        handedOn.emplace(std::move(boot));
    }
    EXPECT_EQ(marks.size(), 3u) << "a moved-from scope leaves nothing";
    BootPhaseScope later(BootPhase::UIRoot);
    later = std::move(*handedOn);  // leaves UIRoot, takes over Boot
    // Destroys the scope that was just moved from; Boot must stay entered until the Leave below.
    handedOn.reset();
    later.Leave();
    EXPECT_EQ(marks, (std::vector<Mark>{{BootPhase::VersionRequest, true},
                                        {BootPhase::VersionRequest, false},
                                        {BootPhase::Boot, true},
                                        {BootPhase::UIRoot, true},
                                        {BootPhase::UIRoot, false},
                                        {BootPhase::Boot, false}}));
}

}  // namespace
}  // namespace Orn

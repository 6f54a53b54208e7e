// The crash-loop guard's record: counted by processes that die right after the count is taken,
// kept apart from the preferences, and forgiving of a damaged record.
#include "shell/update/BootGuard.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/app/Device.h"
#include "engine/core/WholeFile.h"
#include "orn/BuildSettings.h"
#include "tests/support/files/TempFolder.h"

namespace {

using Orn::BootGuard;

class BootGuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orn_build::kCrashLoopGuard) GTEST_SKIP() << "built without the crash-loop guard";
    }
    void TearDown() override { engine::Device::Reset(); }

    // A start on downloaded release `version` in a child process that dies the moment the count
    // was taken: no destructor, no quit, no save of the preferences.
    void StartThatCrashes(int version) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            engine::Device::Open(device.Path());
            BootGuard::OnBootBegin();
            BootGuard::OnResourcesChosen(version, true);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
    }

    engine::test::TempFolder device{"boot-guard"};
};

TEST_F(BootGuardTest, StartsThatCrashRightAfterTheCountAreCountedUntilTheReleaseIsSetAside) {
    for (int i = 0; i < BootGuard::kFailedStartsLimit; ++i) StartThatCrashes(2);
    engine::Device::Open(device.Path());
    EXPECT_EQ(BootGuard::BadVersion(), 0) << "set aside only when the next start begins";
    BootGuard::OnBootBegin();
    EXPECT_EQ(BootGuard::BadVersion(), 2);
    EXPECT_TRUE(BootGuard::Refuses(2));
    EXPECT_FALSE(BootGuard::Refuses(3));
    // The record is its own file; the user's preferences were never written by the guard.
    EXPECT_FALSE(std::filesystem::exists(device.Path() / "prefs.json"));
    EXPECT_NE(engine::ReadWholeFile(device.Path() / BootGuard::kRecordFile).find("ORN_BAD_RES_VERSION"),
              std::string::npos);
}

TEST_F(BootGuardTest, AStartThatReturnsClearsTheCountAndResourcesOfThePackageAreNotCounted) {
    StartThatCrashes(2);
    StartThatCrashes(2);
    engine::Device::Open(device.Path());
    BootGuard::OnBootBegin();
    BootGuard::OnResourcesChosen(2, true);
    BootGuard::OnStarted();
    // Two more crashes are not three in a row after the good start, and starts on the package's
    // own resources never count.
    StartThatCrashes(2);
    StartThatCrashes(2);
    for (int i = 0; i < BootGuard::kFailedStartsLimit; ++i) {
        engine::Device::Open(device.Path());
        BootGuard::OnResourcesChosen(1, false);
    }
    BootGuard::OnBootBegin();
    EXPECT_EQ(BootGuard::BadVersion(), 0);
}

TEST_F(BootGuardTest, ADamagedRecordIsMovedAsideAndCountingStartsAfresh) {
    device.Write(std::string(BootGuard::kRecordFile), "{ not json");
    StartThatCrashes(4);
    engine::Device::Open(device.Path());
    EXPECT_EQ(BootGuard::BadVersion(), 0);
    EXPECT_NE(engine::ReadWholeFile(device.Path() / BootGuard::kRecordFile).find("\"ORN_BOOT_FAILURES\": 1"),
              std::string::npos);
}

}  // namespace

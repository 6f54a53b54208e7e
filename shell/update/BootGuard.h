#pragma once
// The crash-loop guard: a hot update that makes every start fail must not brick the game. When the
// starts on downloaded resources of version V enter the hot-fix code's Start three times in a row
// and it does not return (it raised an error, or the process died in it), V is marked bad: later
// starts say so in the log, boot on the resources shipped in the package, and take an update again
// only once the server offers a version above V. A start that ends before Start (a kill during the
// update, a failing stage) counts nothing, and package resources without hot-fix code are no
// fallback: the update flow then keeps V. Nothing is deleted; the stored files stay where they are.
//
// The count lives in its own file in the device folder ("boot-guard.json") and is saved at once
// when a start begins on downloaded resources, so that a crash of the process still counts. The
// save survives a crash of the process, not a power loss, so it costs no flush to the disk; the
// preferences are not touched. Switched by the build setting ORN_CRASH_LOOP_GUARD (on by default).
// Main thread only; needs an open device.
#include <cstdint>
#include <string_view>

namespace Orn {

class BootGuard {
public:
    BootGuard() = delete;

    static constexpr int kFailedStartsLimit = 3;
    static constexpr std::string_view kVersionKey = "ORN_BOOT_RES_VERSION";
    static constexpr std::string_view kFailuresKey = "ORN_BOOT_FAILURES";
    static constexpr std::string_view kBadVersionKey = "ORN_BAD_RES_VERSION";
    static constexpr std::string_view kRecordFile = "boot-guard.json";

    static bool Enabled();
    // At the beginning of a boot: turns a version whose starts failed too often into the bad one.
    static void OnBootBegin();
    // The boot is about to enter the hot-fix code's Start on resource version `version`;
    // `downloaded` when they came from a hot update (above the package's own version). Counts the
    // attempt and saves the store.
    static void OnResourcesChosen(std::int32_t version, bool downloaded);
    // The hot-fix code's Start returned: the version is good.
    static void OnStarted();
    // Whether an update to the server's `remoteVersion` must not be taken.
    static bool Refuses(std::int32_t remoteVersion);
    // The version marked bad, or 0.
    static std::int32_t BadVersion();
};

}  // namespace Orn

#include "shell/update/BootGuard.h"

#include <exception>
#include <string>

#include "engine/app/Device.h"
#include "orn/BuildSettings.h"
#include "shell/app/CLog.h"

namespace Orn {
namespace {

engine::Preferences& Store() {
    return engine::Device::Current().GetPreferences();
}

// The count must survive a crash that follows right after it was taken.
void SaveNow() {
    try {
        Store().Save();
    } catch (const std::exception& e) {
        CLog::Error(std::string("[BootGuard] the start could not be recorded: ") + e.what());
    }
}

}  // namespace

bool BootGuard::Enabled() {
    return orn_build::kCrashLoopGuard && engine::Device::IsOpen();
}

std::int32_t BootGuard::BadVersion() {
    return Enabled() ? Store().GetInt(kBadVersionKey, 0) : 0;
}

void BootGuard::OnBootBegin() {
    if (!Enabled()) return;
    engine::Preferences& store = Store();
    const int failures = store.GetInt(kFailuresKey, 0);
    const int version = store.GetInt(kVersionKey, 0);
    if (failures >= kFailedStartsLimit && version > store.GetInt(kBadVersionKey, 0)) {
        store.SetInt(kBadVersionKey, version);
        store.SetInt(kFailuresKey, 0);
        SaveNow();
    }
    if (const int bad = store.GetInt(kBadVersionKey, 0); bad > 0)
        CLog::Error(
            "[BootGuard] resource version " + std::to_string(bad) + " failed to start " +
            std::to_string(kFailedStartsLimit) +
            " times in a row: starting on the package's resources until the server offers a version above " +
            std::to_string(bad));
}

void BootGuard::OnResourcesChosen(std::int32_t version, bool downloaded) {
    if (!Enabled() || !downloaded) return;
    engine::Preferences& store = Store();
    if (store.GetInt(kVersionKey, 0) == version) {
        store.SetInt(kFailuresKey, store.GetInt(kFailuresKey, 0) + 1);
    } else {
        store.SetInt(kVersionKey, version);
        store.SetInt(kFailuresKey, 1);
    }
    SaveNow();
}

void BootGuard::OnStarted() {
    if (!Enabled() || Store().GetInt(kFailuresKey, 0) == 0) return;
    Store().SetInt(kFailuresKey, 0);
    SaveNow();
}

bool BootGuard::Refuses(std::int32_t remoteVersion) {
    const std::int32_t bad = BadVersion();
    return bad > 0 && remoteVersion <= bad;
}

}  // namespace Orn

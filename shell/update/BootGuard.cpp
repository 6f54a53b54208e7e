#include "shell/update/BootGuard.h"

#include <exception>
#include <filesystem>
#include <string>

#include "engine/app/Device.h"
#include "orn/BuildSettings.h"
#include "shell/app/CLog.h"

namespace Orn {
namespace {

// The guard's record is a file of its own next to the preferences: it is saved at every start on
// downloaded resources, and only a crash of the process has to be survived (a power loss at worst
// forgets one count), so its save does not wait for the disk. The user's preferences are never
// written in that weaker way.
//
// Read when a boot begins (an earlier process may have written it) or for a device not read yet;
// otherwise the copy kept here is the file, as this process is its only writer while it runs.
engine::Preferences& Store(bool reread = false) {
    struct Record {
        std::filesystem::path root;
        engine::Preferences store;
    };
    static auto* record = new Record();
    const std::filesystem::path& root = engine::Device::Current().GetRoot();
    if (reread || record->root != root) {
        record->store = engine::Preferences::OpenOrRecover(root / BootGuard::kRecordFile);
        record->root = root;
    }
    return record->store;
}

// The count must survive a crash that follows right after it was taken.
void SaveNow(const engine::Preferences& store) {
    try {
        store.Save(engine::FileDurability::Deferred);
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
    engine::Preferences& store = Store(true);
    const int failures = store.GetInt(kFailuresKey, 0);
    const int version = store.GetInt(kVersionKey, 0);
    if (failures >= kFailedStartsLimit && version > store.GetInt(kBadVersionKey, 0)) {
        store.SetInt(kBadVersionKey, version);
        store.SetInt(kFailuresKey, 0);
        SaveNow(store);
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
    SaveNow(store);
}

void BootGuard::OnStarted() {
    if (!Enabled()) return;
    engine::Preferences& store = Store();
    if (store.GetInt(kFailuresKey, 0) == 0) return;
    store.SetInt(kFailuresKey, 0);
    SaveNow(store);
}

bool BootGuard::Refuses(std::int32_t remoteVersion) {
    const std::int32_t bad = BadVersion();
    return bad > 0 && remoteVersion <= bad;
}

}  // namespace Orn

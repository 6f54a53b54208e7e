#include "shell/update/VersionCheckMgr.h"

#include <ctime>
#include <filesystem>
#include <stdexcept>

#include "engine/app/Device.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/update/ManifestFile.h"
#include "shell/update/ManifestSizeText.h"

namespace Orn {

namespace {
// Local time in the universal sortable form with a literal Z: only a cache buster, so the zone
// mismatch is harmless and matches what servers of this protocol already see.
std::string SortableLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", &local);
    return text;
}
}  // namespace

std::string VersionCheckMgr::GetVersionUrl() const {
    const std::string server = Settings::HTTPServerURL.value_or("");
    const std::string platform = Settings::PlatformName();
    std::string url;
    if (Settings::IsSimulationWebServer) {
        url = server + "Version_" + platform + ".txt";
    } else {
        url = server + "Version?v=" + engine::Device::Current().GetProfile().appVersion + "&pf=" + platform +
              "&ch=" + Settings::Channel;
        if (!Settings::IsCDN) url += "&t=" + SortableLocalTime();
    }
    CLog::Log("Version:" + url);
    return url;
}

void VersionCheckMgr::saveABFileInfo(bool isAllUpdate) const {
    if (!remoteABRes) throw std::logic_error("saveABFileInfo: no remote manifest has been read");
    const std::filesystem::path folder(Settings::PersistentDataPath());
    // A first start with nothing downloaded yet has no folder to write into.
    std::filesystem::create_directories(folder);
    SaveManifest(folder / std::string(Settings::ABFiles), *remoteABRes, isAllUpdate);
}

std::string VersionCheckMgr::getSizeString(std::uint64_t size) { return ManifestSizeString(size); }

}  // namespace Orn

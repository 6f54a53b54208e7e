#pragma once
// The hot update's manager. So far: the version request URL, the device manifest save and the size
// text; the check flow itself builds on these.
#include <cstdint>
#include <memory>
#include <string>

#include "shell/tasks/BaseMgr.h"
#include "shell/update/ABResInfo.h"

namespace Orn {

class VersionCheckMgr : public BaseMgr<VersionCheckMgr> {
public:
    // The version request URL, from the settings; logged as "Version:" + URL.
    std::string GetVersionUrl() const;
    // Writes the remote manifest as the device's manifest (persistent data directory, atomic
    // replace). With isAllUpdate false the header version is 0, so an interrupted update is
    // retried from the server at the next start. Raises an error when there is no remote manifest.
    void saveABFileInfo(bool isAllUpdate) const;
    // "12.34M" above one MiB, else "5.67K".
    static std::string getSizeString(std::uint64_t size);

    // The server's manifest of this check, once read.
    std::shared_ptr<ABResInfo> remoteABRes;
};

}  // namespace Orn

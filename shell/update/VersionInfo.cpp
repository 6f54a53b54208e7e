/*
 * Maps version records to and from JSON through the engine's reader and writer; parsing leaves the
 * resource URL as received until NormaliseResURL is called.
 */
#include "shell/update/VersionInfo.h"

#include "engine/serialize/JsonMapper.h"

namespace Orn {

std::optional<VersionInfo> VersionInfo::FromJson(std::string_view text) {
    return engine::ReadJson<std::optional<VersionInfo>>(text);
}

std::vector<VersionInfo> VersionInfo::ListFromJson(std::string_view text) {
    std::vector<VersionInfo> records;
    for (auto& record : engine::ReadJson<std::vector<std::optional<VersionInfo>>>(text)) {
        if (record) records.push_back(std::move(*record));
    }
    return records;
}

std::string VersionInfo::ToJson() const {
    return engine::WriteJson(*this);
}

void VersionInfo::NormaliseResURL() {
    if (!ResURL) return;
    std::string& url = *ResURL;
    while (!url.empty() && url.back() == '/') url.pop_back();
    // An empty URL or one of slashes alone ends as "/", and "a//" becomes "a/".
    url += '/';
}

}  // namespace Orn

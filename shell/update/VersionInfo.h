#pragma once
// The version server's record: whether this application may run and which resources are current.
// Members are the JSON keys, spelled exactly; a new record has absent texts, zeros and false.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/serialize/JsonRecord.h"

namespace Orn {

struct VersionInfo {
    std::optional<std::string> Platform;
    std::optional<std::string> AppVersion;
    std::int32_t ResVersion = 0;
    bool IsForcedUpdate = false;
    std::int32_t ApkState = 0;
    std::optional<std::string> ResURL;
    std::optional<std::string> AppDownloadURL;
    std::int32_t ServState = 0;
    std::optional<std::string> LoginUrl;

    // One record from a reply body; none for the JSON text null. Throws engine::JsonError for text
    // that is not JSON, is not an object, or has a value of the wrong type.
    static std::optional<VersionInfo> FromJson(std::string_view text);
    // A JSON array of records; null elements are skipped, any other non-object is an error.
    static std::vector<VersionInfo> ListFromJson(std::string_view text);
    std::string ToJson() const;

    // Makes ResURL end in exactly one "/" so that file names can be appended; an absent ResURL
    // stays absent.
    void NormaliseResURL();
};

ORN_JSON_RECORD(VersionInfo, Platform, AppVersion, ResVersion, IsForcedUpdate, ApkState, ResURL,
                AppDownloadURL, ServState, LoginUrl)

}  // namespace Orn

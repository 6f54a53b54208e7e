#pragma once
// The JSON asset kinds (materials, sprite atlases, the bundle manifest) read their bytes the same
// way, and every failure names the asset's source ("<bundle>/<entry>: reason").
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/bundle/AssetDecoders.h"

namespace engine::detail {

[[noreturn]] inline void FailAsset(const AssetSource& source, std::string_view reason) {
    throw std::runtime_error(fmt::format("{}: {}", source.Label(), reason));
}

inline nlohmann::json ParseJsonAsset(const AssetSource& source) {
    try {
        return nlohmann::json::parse(source.bytes.begin(), source.bytes.end());
    } catch (const nlohmann::json::parse_error& e) {
        FailAsset(source, fmt::format("invalid JSON at byte {}", e.byte));
    }
}

}  // namespace engine::detail

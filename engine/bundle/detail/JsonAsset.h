#pragma once
// The JSON asset kinds (materials, sprite atlases, the bundle manifest) read their bytes through the
// project's JSON mapper into their file's record, and every failure names the asset's source
// ("<bundle>/<entry>: reason").
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

#include "engine/bundle/AssetDecoders.h"
#include "engine/serialize/JsonMapper.h"

namespace engine::detail {

[[noreturn]] inline void FailAsset(const AssetSource& source, std::string_view reason) {
    throw std::runtime_error(fmt::format("{}: {}", source.Label(), reason));
}

// Fills the file's record (a strict record: unknown keys are refused); messages name members from
// the top of the document ("sprites[2].rect: ...").
template <class Record>
Record ReadJsonAsset(const AssetSource& source) {
    Record record{};
    try {
        ReadJsonInto(
            std::string_view(reinterpret_cast<const char*>(source.bytes.data()), source.bytes.size()), record,
            "");
    } catch (const JsonError& e) {
        FailAsset(source, e.what());
    }
    return record;
}

}  // namespace engine::detail

/*
 * Hands a source's bytes on unchanged; a byte-order mark is stripped only from the text copy.
 */
#include "engine/bundle/RawData.h"

#include "engine/bundle/AssetDecoders.h"

namespace engine {

std::string RawData::GetText() const {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // All three bytes must match, so shorter data passes through untouched.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    return std::string(text);
}

std::shared_ptr<Asset> RawData::Decode(const AssetSource& source) {
    return std::make_shared<RawData>(std::string(source.name), source.bytes);
}

}  // namespace engine

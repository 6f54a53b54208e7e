/*
 * Reads a bundle file's index into an immutable record and reopens the same file later for its
 * entries. Load stores the path and file identity beside the index; Open passes that identity back
 * so that ZipReader can compare it.
 */
#include "engine/bundle/detail/BundleData.h"

#include <stdexcept>

#include <fmt/format.h>

namespace engine::detail {

std::shared_ptr<const BundleData> BundleData::Load(const std::string& path) {
    auto data = std::make_shared<BundleData>();
    data->path = path;
    const std::unique_ptr<ZipReader> zip = ZipReader::OpenFile(path, fmt::format("bundle file \"{}\"", path));
    data->file = zip->Identity();
    if (!zip->Has(kBundleIndexEntry))
        throw std::runtime_error(fmt::format("bundle file \"{}\" has no {} index", path, kBundleIndexEntry));
    const Bytes indexBytes = zip->Read(kBundleIndexEntry);
    try {
        // The callback lets the index parser ask whether an entry exists in the open archive.
        data->index = BundleIndex::Parse(
            std::string_view(reinterpret_cast<const char*>(indexBytes.data()), indexBytes.size()),
            [&](std::string_view entry) { return zip->Has(entry); });
    } catch (const BundleIndexError& e) {
        throw std::runtime_error(fmt::format("bundle file \"{}\": {}", path, e.what()));
    }
    return data;
}

std::unique_ptr<ZipReader> BundleData::Open() const {
    return ZipReader::OpenFile(path, fmt::format("bundle \"{}\"", index.name), &file);
}

}  // namespace engine::detail

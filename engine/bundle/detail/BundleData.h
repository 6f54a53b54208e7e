#pragma once
// Internal to engine/bundle: what a loaded bundle file is made of. Immutable once made, so loader
// threads read it without locks; each reader opens its own ZipReader over the shared bytes.
#include <memory>
#include <string>

#include "engine/bundle/BundleIndex.h"
#include "engine/bundle/detail/ZipReader.h"

namespace engine::detail {

struct BundleData {
    std::string path;
    BundleIndex index;
    std::shared_ptr<const Bytes> bytes;

    // Reads and checks a bundle file; throws std::runtime_error saying why it is no bundle.
    static std::shared_ptr<const BundleData> Load(const std::string& path);
    // A ZipReader over the bytes, labelled with the bundle's name.
    std::unique_ptr<ZipReader> Open() const;
};

}  // namespace engine::detail

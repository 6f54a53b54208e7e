#pragma once
// Internal to engine/bundle: what a loaded bundle file is made of. Immutable once made, so loader
// threads read it without locks. The file's bytes are not kept: each reader opens the file again
// (as a game reads content from its package, not from a copy in memory), and refuses a file that is
// no longer the one whose index was read.
#include <memory>
#include <string>

#include "engine/bundle/BundleIndex.h"
#include "engine/bundle/detail/ZipReader.h"

namespace engine::detail {

struct BundleData {
    std::string path;
    BundleIndex index;
    FileIdentity file;

    // Reads and checks a bundle file; throws std::runtime_error saying why it is no bundle.
    static std::shared_ptr<const BundleData> Load(const std::string& path);
    // A ZipReader over the file, labelled with the bundle's name. Throws std::runtime_error when
    // the file is gone, was replaced or changed since Load.
    std::unique_ptr<ZipReader> Open() const;
};

}  // namespace engine::detail

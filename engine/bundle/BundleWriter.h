#pragma once
// Making bundle files: used by the content packer and by tests that need fixtures.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/bundle/BundleIndex.h"

namespace engine {

class BundleWriter {
public:
    // Throws std::invalid_argument for a bundle name that is not a checked path.
    explicit BundleWriter(std::string bundleName);

    // Each throws std::invalid_argument for names or entries that are not checked paths, an empty
    // type, the index entry, a reused entry, an asset (name, type) or scene name added twice.
    void AddAsset(std::string name, std::string typeName, std::string entry, std::vector<std::uint8_t> bytes);
    void AddScene(std::string name, std::string entry, std::vector<std::uint8_t> bytes);

    const BundleIndex& GetIndex() const { return index; }

    // Writes the ZIP archive with its index by atomic replace through the shared atomic writer
    // (engine/app/AtomicFile.h: a uniquely named temporary beside `file`, in a folder created if
    // needed, flushed and renamed over it). Entry times are fixed, so the same content gives the
    // same bytes (and digest) on every run. Throws std::runtime_error naming the file; the old file
    // is then untouched and the temporary removed.
    void Write(const std::filesystem::path& file) const;

private:
    void AddEntry(std::string entry, std::vector<std::uint8_t> bytes);
    void Accept(BundleIndex next, std::string entry, std::vector<std::uint8_t> bytes);

    BundleIndex index;
    std::map<std::string, std::vector<std::uint8_t>> entries;
};

// The manifest bundle: named after the platform, holding the asset "AssetBundleManifest".
class BundleManifestWriter {
public:
    using DependencyMap = std::map<std::string, std::vector<std::string>, std::less<>>;
    // Throws std::invalid_argument for bad names, unknown or self dependencies.
    static BundleWriter Make(std::string platformName, const DependencyMap& bundles);
};

}  // namespace engine

#include "engine/bundle/BundleWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>
#include <zip.h>

#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/PathCheck.h"

namespace engine {
namespace {

// 1980-01-01 00:00, the earliest DOS date: entries carry no build time, so packs are reproducible.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = 0;

bool IsStoredAsIs(const std::string& entry) {
    // PNG data is deflated already; a second pass costs time and wins nothing.
    return entry.size() >= 4 && entry.compare(entry.size() - 4, 4, ".png") == 0;
}

void FlushToDisk(const std::filesystem::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error(std::strerror(errno));
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) throw std::runtime_error(std::strerror(err));
}

}  // namespace

BundleWriter::BundleWriter(std::string bundleName) {
    CheckBundlePath(bundleName, "bundle name");
    index.name = std::move(bundleName);
}

void BundleWriter::AddEntry(std::string entry, std::vector<std::uint8_t> bytes) {
    entries.emplace(std::move(entry), std::move(bytes));
}

void BundleWriter::AddAsset(std::string name, std::string typeName, std::string entry,
                            std::vector<std::uint8_t> bytes) {
    BundleIndex next = index;
    next.assets.push_back({name, typeName, entry});
    try {
        next.Check();
    } catch (const BundleIndexError& e) {
        throw std::invalid_argument(fmt::format("bundle \"{}\": {}", index.name, e.what()));
    }
    index = std::move(next);
    AddEntry(std::move(entry), std::move(bytes));
}

void BundleWriter::AddScene(std::string name, std::string entry, std::vector<std::uint8_t> bytes) {
    BundleIndex next = index;
    next.scenes.push_back({name, entry});
    try {
        next.Check();
    } catch (const BundleIndexError& e) {
        throw std::invalid_argument(fmt::format("bundle \"{}\": {}", index.name, e.what()));
    }
    index = std::move(next);
    AddEntry(std::move(entry), std::move(bytes));
}

void BundleWriter::Write(const std::filesystem::path& file) const {
    const auto fail = [&](const std::string& reason) {
        throw std::runtime_error(fmt::format("cannot write bundle \"{}\": {}", file.string(), reason));
    };
    std::error_code ec;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), ec);
        if (ec) fail(ec.message());
    }
    std::filesystem::path temp = file;
    temp += ".tmp";

    int error = 0;
    zip_t* archive = zip_open(temp.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        const std::string reason = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        fail(reason);
    }
    const std::string indexText = index.ToJson();
    try {
        const auto add = [&](const std::string& entry, const void* bytes, std::size_t size) {
            zip_source_t* source = zip_source_buffer(archive, bytes, size, 0);
            if (!source) fail(zip_strerror(archive));
            const zip_int64_t at = zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8);
            if (at < 0) {
                zip_source_free(source);
                fail(fmt::format("entry \"{}\": {}", entry, zip_strerror(archive)));
            }
            const auto i = static_cast<zip_uint64_t>(at);
            if (IsStoredAsIs(entry) && zip_set_file_compression(archive, i, ZIP_CM_STORE, 0) != 0)
                fail(zip_strerror(archive));
            if (zip_file_set_dostime(archive, i, kDosTime, kDosDate, 0) != 0) fail(zip_strerror(archive));
        };
        add(std::string(kBundleIndexEntry), indexText.data(), indexText.size());
        for (const auto& [entry, bytes] : entries) add(entry, bytes.data(), bytes.size());
        // The buffers above must live until here: libzip reads them when it closes the archive.
        if (zip_close(archive) != 0) fail(zip_strerror(archive));
        archive = nullptr;
        try {
            FlushToDisk(temp);
        } catch (const std::runtime_error& e) {
            fail(e.what());
        }
        std::filesystem::rename(temp, file, ec);
        if (ec) fail(ec.message());
    } catch (...) {
        if (archive) zip_discard(archive);
        std::filesystem::remove(temp, ec);
        throw;
    }
}

BundleWriter BundleManifestWriter::Make(std::string platformName, const DependencyMap& bundles) {
    // The constructor checks names and dependencies exactly as reading does.
    const BundleManifest check(std::string(kManifestAssetName),
                               BundleManifest::DependencyMap(bundles.begin(), bundles.end()));
    (void)check;
    BundleWriter writer(std::move(platformName));
    const std::string text =
        BundleManifest::ToJson(BundleManifest::DependencyMap(bundles.begin(), bundles.end()));
    writer.AddAsset(std::string(kManifestAssetName), std::string(BundleManifest::kTypeName),
                    "AssetBundleManifest.json", std::vector<std::uint8_t>(text.begin(), text.end()));
    return writer;
}

}  // namespace engine

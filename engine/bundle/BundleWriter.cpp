#include "engine/bundle/BundleWriter.h"

#include "engine/app/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>
#include <zip.h>

#include "engine/bundle/BundleManifest.h"
#include "engine/core/RelativePath.h"

namespace engine {
namespace {

// 1980-01-01 00:00, the earliest DOS date: entries carry no build time, so packs are reproducible.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = 0;

bool IsStoredAsIs(const std::string& entry) {
    // PNG data is deflated already; a second pass costs time and wins nothing.
    return entry.size() >= 4 && entry.compare(entry.size() - 4, 4, ".png") == 0;
}

}  // namespace

BundleWriter::BundleWriter(std::string bundleName) {
    CheckRelativePath(bundleName, "bundle name");
    index.name = std::move(bundleName);
}

void BundleWriter::AddEntry(std::string entry, std::vector<std::uint8_t> bytes) {
    entries.emplace(std::move(entry), std::move(bytes));
}

void BundleWriter::AddAsset(std::string name, std::string typeName, std::string entry,
                            std::vector<std::uint8_t> bytes) {
    BundleIndex next = index;
    next.assets.push_back({std::move(name), std::move(typeName), entry});
    Accept(std::move(next), std::move(entry), std::move(bytes));
}

void BundleWriter::AddScene(std::string name, std::string entry, std::vector<std::uint8_t> bytes) {
    BundleIndex next = index;
    next.scenes.push_back({std::move(name), entry});
    Accept(std::move(next), std::move(entry), std::move(bytes));
}

void BundleWriter::Accept(BundleIndex next, std::string entry, std::vector<std::uint8_t> bytes) {
    // The whole index is checked with the addition, so a refused asset leaves the writer unchanged.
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

    // The archive is built in memory and then replaces the file in one atomic write, so the only
    // temporary file is the one the shared writer manages.
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) fail(zip_error_strerror(&error));
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(buffer);
        fail(reason);
    }
    zip_error_fini(&error);
    // Keep the buffer past zip_close, which would otherwise free it with the archive.
    zip_source_keep(buffer);
    const std::string indexText = index.ToJson();
    std::string bytes;
    try {
        const auto add = [&](const std::string& entry, const void* data, std::size_t size) {
            zip_source_t* source = zip_source_buffer(archive, data, size, 0);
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
        for (const auto& [entry, data] : entries) add(entry, data.data(), data.size());
        // The buffers above must live until here: libzip reads them when it closes the archive.
        if (zip_close(archive) != 0) fail(zip_strerror(archive));
        archive = nullptr;

        if (zip_source_open(buffer) != 0 || zip_source_seek(buffer, 0, SEEK_END) != 0)
            fail("cannot read the archive back");
        const zip_int64_t size = zip_source_tell(buffer);
        if (size < 0 || zip_source_seek(buffer, 0, SEEK_SET) != 0) fail("cannot read the archive back");
        bytes.resize(static_cast<std::size_t>(size));
        if (zip_source_read(buffer, bytes.data(), static_cast<zip_uint64_t>(size)) != size) {
            fail("cannot read the archive back");
        }
        zip_source_close(buffer);
    } catch (...) {
        if (archive) zip_discard(archive);
        zip_source_free(buffer);
        throw;
    }
    zip_source_free(buffer);
    engine::WriteFileAtomically(file, bytes);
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

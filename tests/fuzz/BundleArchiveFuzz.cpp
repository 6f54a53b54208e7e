// A whole bundle file as the loader reads it: the ZIP archive, its index, then every listed asset
// decoded by its type and every scene entry parsed, as a load of everything would. Each step either
// fails with an exception that the loader reports, or succeeds; nothing may crash or leak.
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <zip.h>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/BundleIndex.h"
#include "engine/bundle/detail/ZipReader.h"
#include "engine/core/RelativePath.h"
#include "engine/serialize/ObjectDocument.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using Entries = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

std::optional<Entries> ReadEntries(const std::uint8_t* data, std::size_t size) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        if (source) zip_source_free(source);
        return std::nullopt;
    }
    Entries entries;
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; ok && i < count && i < 64; ++i) {
        zip_stat_t st;
        zip_file_t* file = nullptr;
        ok = zip_stat_index(archive, i, 0, &st) == 0 && (st.valid & ZIP_STAT_NAME) &&
             (st.valid & ZIP_STAT_SIZE) && st.size <= (1u << 20) &&
             (file = zip_fopen_index(archive, i, 0)) != nullptr;
        if (!ok) break;
        std::vector<std::uint8_t> bytes(st.size);
        ok = zip_fread(file, bytes.data(), bytes.size()) == static_cast<zip_int64_t>(bytes.size());
        zip_fclose(file);
        entries.emplace_back(st.name, std::move(bytes));
    }
    zip_discard(archive);
    if (!ok) return std::nullopt;
    return entries;
}

std::optional<std::vector<std::uint8_t>> WriteArchive(const Entries& entries, bool deflate) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) return std::nullopt;
    zip_source_keep(buffer);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    bool ok = archive != nullptr;
    for (const auto& [name, bytes] : entries) {
        if (!ok) break;
        zip_source_t* content = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        const zip_int64_t index =
            content ? zip_file_add(archive, name.c_str(), content, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (content) zip_source_free(content);
            ok = false;
        } else {
            ok = zip_set_file_compression(archive, index, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) == 0;
        }
    }
    if (archive && (!ok || zip_close(archive) != 0)) {
        zip_discard(archive);
        ok = false;
    }
    std::vector<std::uint8_t> out;
    if (ok && zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        out.resize(size > 0 ? static_cast<std::size_t>(size) : 0);
        ok = size >= 0 && zip_source_read(buffer, out.data(), out.size()) == size;
        zip_source_close(buffer);
    } else {
        ok = false;
    }
    zip_source_free(buffer);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

// Changing an archive's bytes nearly always breaks a CRC, and the loader then stops at the ZIP
// layer. Most mutations here therefore change the content of one entry and write a correct archive
// around it, so that the index, the decoders and the scene parser see the change; the rest mutate
// the raw bytes, for damaged archives.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    std::minstd_rand random(seed);
    if (random() % 4 == 0) return LLVMFuzzerMutate(data, size, maxSize);
    std::optional<Entries> entries = ReadEntries(data, size);
    if (!entries || entries->empty()) return LLVMFuzzerMutate(data, size, maxSize);
    auto& [name, bytes] = (*entries)[random() % entries->size()];
    if (random() % 16 == 0) {
        // Rename the entry (the index then names something missing, or a name clashes).
        std::string renamed = name;
        renamed.resize(renamed.size() + 8);
        renamed.resize(
            LLVMFuzzerMutate(reinterpret_cast<std::uint8_t*>(renamed.data()), name.size(), renamed.size()));
        name = renamed;
    } else {
        const std::size_t used = bytes.size();
        bytes.resize(used + 256);
        bytes.resize(LLVMFuzzerMutate(bytes.data(), used, bytes.size()));
    }
    const auto archive = WriteArchive(*entries, random() % 2 == 0);
    if (!archive || archive->size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, archive->data(), archive->size());
    return archive->size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    OrnFuzz::RegisterFuzzComponents();
    const auto bytes = std::make_shared<const engine::detail::Bytes>(data, data + size);
    std::unique_ptr<engine::detail::ZipReader> zip;
    engine::BundleIndex index;
    try {
        zip = std::make_unique<engine::detail::ZipReader>(bytes, "fuzz bundle");
        if (!zip->Has(engine::kBundleIndexEntry)) return 0;
        const engine::detail::Bytes indexBytes = zip->Read(engine::kBundleIndexEntry);
        index = engine::BundleIndex::Parse(OrnFuzz::Text(indexBytes.data(), indexBytes.size()),
                                           [&](std::string_view entry) { return zip->Has(entry); });
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (const engine::BundleAssetEntry& asset : index.assets) {
        try {
            const engine::detail::Bytes assetBytes = zip->Read(asset.entry);
            const engine::AssetSource source{asset.name, index.name, asset.entry, assetBytes,
                                             [&](std::string_view entry) {
                                                 engine::CheckRelativePath(entry, "entry");
                                                 return zip->Read(entry);
                                             }};
            const auto decoded = engine::AssetDecoders::Decode(asset.type, source);
            ORN_FUZZ_CHECK(decoded != nullptr);
        } catch (const std::exception&) {  // the loader reports any of them as the request's error
        }
    }
    for (const engine::BundleSceneEntry& scene : index.scenes) {
        try {
            const engine::detail::Bytes sceneBytes = zip->Read(scene.entry);
            (void)engine::ObjectDocument::Parse(OrnFuzz::Text(sceneBytes.data(), sceneBytes.size()),
                                                index.name + "/" + scene.entry);
        } catch (const std::runtime_error&) {
        }
    }
    return 0;
}

#include "engine/bundle/detail/ZipReader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <fmt/format.h>
#include <zip.h>

#include "engine/core/WholeFile.h"

namespace engine::detail {

namespace {
constexpr zip_uint64_t kMaxEntrySize = zip_uint64_t{1} << 30;
}  // namespace

ZipReader::ZipReader(std::shared_ptr<const Bytes> data, std::string labelText)
    : bytes(std::move(data)), label(std::move(labelText)) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &error);
    if (!source) {
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error(fmt::format("{}: {}", label, reason));
    }
    archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        const std::string reason = zip_error_strerror(&error);
        zip_source_free(source);
        zip_error_fini(&error);
        throw std::runtime_error(fmt::format("{} is not a valid ZIP archive: {}", label, reason));
    }
    zip_error_fini(&error);
}

ZipReader::~ZipReader() {
    if (archive) zip_discard(archive);
}

bool ZipReader::Has(std::string_view entry) const {
    return zip_name_locate(archive, std::string(entry).c_str(), ZIP_FL_ENC_GUESS) >= 0;
}

Bytes ZipReader::Read(std::string_view entryName) const {
    const std::string entry(entryName);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(archive, entry.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw std::runtime_error(fmt::format("{} has no entry \"{}\"", label, entry));
    // The size comes from the archive: a crafted one could ask for any amount of memory.
    if (st.size > kMaxEntrySize)
        throw std::runtime_error(
            fmt::format("{}: entry \"{}\" is larger than {} bytes", label, entry, kMaxEntrySize));
    zip_file_t* file = zip_fopen(archive, entry.c_str(), 0);
    if (!file)
        throw std::runtime_error(
            fmt::format("{}: cannot open entry \"{}\": {}", label, entry, zip_strerror(archive)));
    Bytes out(static_cast<std::size_t>(st.size));
    std::size_t filled = 0;
    while (filled < out.size()) {
        const zip_int64_t n = zip_fread(file, out.data() + filled, out.size() - filled);
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    // libzip checks the CRC when it reaches the end of the entry: ask once more to get there.
    char probe = 0;
    const bool endOk = filled == out.size() && zip_fread(file, &probe, 1) == 0;
    // A short read or a CRC mismatch shows up here; a damaged entry must not pass as data.
    const std::string reason = endOk ? std::string() : zip_file_strerror(file);
    const bool closedOk = zip_fclose(file) == 0;
    if (!endOk || !closedOk)
        throw std::runtime_error(
            fmt::format("{}: entry \"{}\" is damaged{}", label, entry, reason.empty() ? "" : ": " + reason));
    return out;
}

Bytes ReadFileBytes(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw std::runtime_error(fmt::format("\"{}\" does not exist", path));
    if (!std::filesystem::is_regular_file(path, ec))
        throw std::runtime_error(fmt::format("\"{}\" is not a regular file", path));
    return ReadWholeFileBytes(path);
}

}  // namespace engine::detail

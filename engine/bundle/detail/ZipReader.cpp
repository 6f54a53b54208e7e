/*
 * Opens a ZIP archive from memory or from a file and returns whole entries after checking them
 * against their declared sizes and checksums. OpenFile records the file's identity and, when given
 * an expected one, refuses a file that differs. Read tests the declared sizes before allocating,
 * fills a growing buffer, and then confirms that the entry ends exactly there. Failures are thrown
 * with the reader's label in front.
 */
#include "engine/bundle/detail/ZipReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>
#include <zip.h>

#include "engine/bundle/BundleBudgets.h"

namespace engine::detail {

namespace {
// Deflate cannot expand data by more than about 1032:1; a declared size beyond that is a lie.
constexpr zip_uint64_t kMaxDeflateRatio = 1032;
constexpr std::size_t kReadChunk = 64 * 1024;
}  // namespace

ZipReader::ZipReader(std::string labelText) : label(std::move(labelText)) {}

// The 0 passed to libzip leaves the buffer's ownership here, so the bytes member has to keep it
// alive as long as the archive is open.
ZipReader::ZipReader(std::shared_ptr<const Bytes> data, std::string labelText)
    : bytes(std::move(data)), label(std::move(labelText)), archiveSize(bytes->size()) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes->data(), bytes->size(), 0, &error);
    if (!source) {
        // Copied before the fini call, because the text belongs to the error object.
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error(fmt::format("{}: {}", label, reason));
    }
    archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!archive) {
        const std::string reason = zip_error_strerror(&error);
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // it and it must not be freed here.
        zip_source_free(source);
        zip_error_fini(&error);
        throw std::runtime_error(fmt::format("{} is not a valid ZIP archive: {}", label, reason));
    }
    zip_error_fini(&error);
}

std::unique_ptr<ZipReader> ZipReader::OpenFile(const std::string& path, std::string labelText,
                                               const FileIdentity* expected) {
    std::unique_ptr<ZipReader> reader(new ZipReader(std::move(labelText)));
    // The parameter was moved into the reader, so messages use the reader's copy.
    const std::string& label = reader->label;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Saved at once, since later library calls may overwrite errno.
        const int code = errno;
        if (expected)
            throw std::runtime_error(
                fmt::format("{}: its file \"{}\" is gone since the bundle was loaded: {}", label, path,
                            std::strerror(code)));
        throw std::runtime_error(
            fmt::format("{}: {}", label, code == ENOENT ? "does not exist" : std::strerror(code)));
    }
    // Asked of the open file, so that what is read is the file that was checked.
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int code = errno;
        ::close(fd);
        throw std::runtime_error(fmt::format("{}: {}", label, std::strerror(code)));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw std::runtime_error(fmt::format("{} is not a regular file", label));
    }
    FileIdentity& id = reader->identity;
    id.device = static_cast<std::uint64_t>(info.st_dev);
    id.inode = static_cast<std::uint64_t>(info.st_ino);
    id.size = static_cast<std::uint64_t>(info.st_size);
    // Seconds and nanoseconds are joined in one number: 5 s and 20 ns give 5000000020.
    id.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (expected && !(*expected == id)) {
        ::close(fd);
        throw std::runtime_error(fmt::format(
            "{}: its file \"{}\" was replaced or changed since the bundle was loaded; unload the bundle and "
            "load it again",
            label, path));
    }
    reader->archiveSize = id.size;
    // Once this succeeds the FILE owns the descriptor, so later error paths must not close fd
    // themselves.
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int code = errno;
        ::close(fd);
        throw std::runtime_error(fmt::format("{}: {}", label, std::strerror(code)));
    }
    zip_error_t error;
    zip_error_init(&error);
    // From here on the source owns the file and closes it.
    zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
    if (!source) {
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        // No source was made, so the file still belongs to this function.
        std::fclose(file);
        throw std::runtime_error(fmt::format("{}: {}", label, reason));
    }
    // The consistency check reads every local header: done once, when the file is first read.
    reader->archive = zip_open_from_source(source, ZIP_RDONLY | (expected ? 0 : ZIP_CHECKCONS), &error);
    if (!reader->archive) {
        const std::string reason = zip_error_strerror(&error);
        // Freeing the source also closes the file; an fclose here would close it twice.
        zip_source_free(source);
        zip_error_fini(&error);
        throw std::runtime_error(fmt::format("{} is not a valid ZIP archive: {}", label, reason));
    }
    zip_error_fini(&error);
    return reader;
}

// OpenFile may throw before the archive is opened, hence the test. Discarding closes the archive
// without writing and releases its source.
ZipReader::~ZipReader() {
    if (archive) zip_discard(archive);
}

bool ZipReader::Has(std::string_view entry) const {
    // libzip wants a terminated C string, which a string_view does not promise, so the name is
    // copied.
    return zip_name_locate(archive, std::string(entry).c_str(), ZIP_FL_ENC_GUESS) >= 0;
}

Bytes ZipReader::Read(std::string_view entryName) const {
    const std::string entry(entryName);
    zip_stat_t st;
    zip_stat_init(&st);
    // An entry whose size is unknown is treated like a missing one, as all later checks need the
    // size.
    if (zip_stat(archive, entry.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw std::runtime_error(fmt::format("{} has no entry \"{}\"", label, entry));
    // The sizes come from the archive, which may lie: nothing is allocated on their word alone.
    const zip_uint64_t budget = BundleBudgets::EntryBytes();
    if (st.size > budget)
        throw std::runtime_error(
            fmt::format("{}: entry \"{}\" declares {} bytes, over the budget of {} bytes", label, entry,
                        st.size, budget));
    if (st.valid & ZIP_STAT_COMP_SIZE) {
        const bool stored = (st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_STORE;
        // A stored entry has equal sizes. For a deflated one, 10 packed bytes may declare at most
        // 10 * 1032 + 64 = 10384. Comparing the packed size with the archive first keeps an absurd
        // value from overflowing that product.
        if (st.comp_size > archiveSize || (stored && st.comp_size != st.size) ||
            st.size > st.comp_size * kMaxDeflateRatio + 64)
            throw std::runtime_error(
                fmt::format("{}: entry \"{}\" lies about its size: it declares {} bytes from {} stored bytes "
                            "in an archive of {}",
                            label, entry, st.size, st.comp_size, archiveSize));
    }
    zip_file_t* file = zip_fopen(archive, entry.c_str(), 0);
    if (!file)
        throw std::runtime_error(
            fmt::format("{}: cannot open entry \"{}\": {}", label, entry, zip_strerror(archive)));
    const std::size_t declared = static_cast<std::size_t>(st.size);
    // The buffer grows as bytes arrive, never past the declared size.
    Bytes out;
    out.reserve(std::min(declared, kReadChunk));
    std::size_t filled = 0;
    bool readFailed = false;
    while (filled < declared) {
        // Grows only when full, by at least one chunk and otherwise by doubling: a 200 KiB entry
        // goes through 64, 128 and 200 KiB.
        if (out.size() == filled) out.resize(std::min(declared, std::max(filled * 2, filled + kReadChunk)));
        const zip_int64_t n = zip_fread(file, out.data() + filled, out.size() - filled);
        // Zero means the data ended early and a negative count means an error; both leave the
        // loop, and this flag tells them apart for the message.
        if (n < 0) readFailed = true;
        if (n <= 0) break;
        filled += static_cast<std::size_t>(n);
    }
    // libzip checks the CRC when it reaches the end of the entry: ask once more to get there.
    char probe = 0;
    // The extra read must return 0: a byte means the entry holds more than it declares, a negative
    // value that the check failed. An empty entry skips the loop and is still probed.
    const bool endOk = filled == declared && zip_fread(file, &probe, 1) == 0;
    const zip_error_t* fileError = zip_file_get_error(file);
    const bool hasReason =
        fileError && (zip_error_code_zip(fileError) != ZIP_ER_OK || zip_error_code_system(fileError) != 0);
    // Copied before zip_fclose, which frees the handle that holds the text.
    const std::string reason = hasReason ? zip_file_strerror(file) : std::string();
    const bool closedOk = zip_fclose(file) == 0;
    if (!endOk || !closedOk) {
        // A short read or a CRC mismatch shows up here; a damaged entry must not pass as data.
        if (!reason.empty())
            throw std::runtime_error(fmt::format("{}: entry \"{}\" is damaged: {}", label, entry, reason));
        if (filled < declared && !readFailed)
            throw std::runtime_error(fmt::format(
                "{}: entry \"{}\" is damaged or lies about its size: it declares {} bytes but holds {}",
                label, entry, declared, filled));
        // Reached without a reason text, for instance when the entry holds more bytes than it
        // declares.
        throw std::runtime_error(fmt::format("{}: entry \"{}\" is damaged", label, entry));
    }
    // The buffer was never resized past the declared size and has been filled to it, so it carries
    // no unused tail.
    return out;
}

}  // namespace engine::detail

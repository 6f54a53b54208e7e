/*
 * Builds and reads the signed container that carries precompiled Lua chunks, along with its
 * companion symbol file. Writer and Reader mirror each other, so a field appended by one must be
 * taken by the other in the same order and width. Open verifies the signature over the whole body
 * before it parses any entry. OpenSymbols then needs the Contents that Open returned, because the
 * symbol file is vouched for only by the digests held there. The encrypted variants wrap Write and
 * Open in a DES pass.
 */
#include "shell/script/HotFixPackage.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "shell/update/codec/MD5Utils.h"

namespace Orn {
namespace {

// A layout change needs a new value in the last two bytes, so that existing readers report the
// version instead of misreading the fields.
constexpr std::array<std::uint8_t, 8> kPackageMagic = {'O', 'R', 'N', 'H', 'O', 'T', 1, 0};
constexpr std::array<std::uint8_t, 8> kSymbolsMagic = {'O', 'R', 'N', 'P', 'D', 'B', 1, 0};
constexpr std::uint32_t kFlagSymbolDigests = 1;
// Open refuses bits outside this mask. A new flag must be added here too, because flags can change
// the length of an entry and so the offset of the next one.
constexpr std::uint32_t kKnownFlags = kFlagSymbolDigests;

class Writer {
public:
    std::vector<std::uint8_t> bytes;

    void Raw(std::span<const std::uint8_t> data) { bytes.insert(bytes.end(), data.begin(), data.end()); }
    // Low byte first, whatever the host's byte order: 0x0102 is written as 02 01.
    void U16(std::uint16_t value) {
        bytes.push_back(static_cast<std::uint8_t>(value));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void U32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    // Both limits are checked before anything is appended, since the casts below would silently
    // cut a longer length: a name of 65536 bytes would be recorded as 0.
    void Chunk(const HotFixChunk& chunk) {
        if (chunk.name.empty() || chunk.name.size() > 0xFFFF)
            throw HotFixPackageError("A hot-fix chunk name must have 1 to 65535 bytes");
        if (chunk.bytes.size() > 0xFFFFFFFFu)
            throw HotFixPackageError("Hot-fix chunk " + chunk.name + " is too large");
        U16(static_cast<std::uint16_t>(chunk.name.size()));
        Raw({reinterpret_cast<const std::uint8_t*>(chunk.name.data()), chunk.name.size()});
        U32(static_cast<std::uint32_t>(chunk.bytes.size()));
        Raw(chunk.bytes);
    }
};

// Every read is bounds-checked; running out of input is a truncated package.
class Reader {
public:
    Reader(std::span<const std::uint8_t> data, const char* what) : data_(data), what_(what) {}

    // Returns a view into the input, not a copy. The test subtracts because offset_ never passes
    // the end, while offset_ + count could wrap. With 10 bytes and offset_ at 8, Take(2) succeeds
    // and Take(3) throws without moving the offset.
    std::span<const std::uint8_t> Take(std::size_t count) {
        if (count > data_.size() - offset_) throw HotFixPackageError(std::string(what_) + " is truncated");
        auto part = data_.subspan(offset_, count);
        offset_ += count;
        return part;
    }
    std::uint16_t U16() {
        auto b = Take(2);
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    std::uint32_t U32() {
        auto b = Take(4);
        // Each byte is widened to 32 unsigned bits before its shift. A plain uint8_t promotes to
        // signed int, where a top byte of 0x80 or more shifted by 24 does not fit.
        return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
               (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
    }
    // Copies name and body, so the chunk outlives the input buffer. An empty name is refused, as
    // in Writer, but a body of size 0 is accepted.
    HotFixChunk Chunk() {
        HotFixChunk chunk;
        const std::uint16_t nameLength = U16();
        if (nameLength == 0) throw HotFixPackageError(std::string(what_) + " has a chunk without a name");
        auto name = Take(nameLength);
        chunk.name.assign(reinterpret_cast<const char*>(name.data()), name.size());
        const std::uint32_t size = U32();
        auto body = Take(size);
        chunk.bytes.assign(body.begin(), body.end());
        return chunk;
    }
    bool AtEnd() const { return offset_ == data_.size(); }
    // Each entry needs at least 6 bytes, so a count beyond that is damage, not a reason to reserve.
    std::size_t Remaining() const { return data_.size() - offset_; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t offset_ = 0;
    const char* what_;
};

// Consumes the eight magic bytes and leaves the reader at the first field after them. A package
// ending in 2, 0 gives the version error, while a symbol file passed as a package gives "is not a
// hot-fix package".
void CheckMagic(Reader& reader, const std::array<std::uint8_t, 8>& magic, const char* what) {
    auto head = reader.Take(magic.size());
    if (!std::equal(head.begin(), head.end(), magic.begin())) {
        // The first six bytes name the kind, the last two the version: say which one is wrong.
        if (std::equal(head.begin(), head.begin() + 6, magic.begin()))
            throw HotFixPackageError(std::string(what) + " has an unsupported format version");
        throw HotFixPackageError(std::string(what) + " is not a hot-fix " +
                                 (magic == kPackageMagic ? "package" : "symbol file"));
    }
}

}  // namespace

HotFixPackage::Digest HotFixPackage::Sha256(std::span<const std::uint8_t> data) {
    Digest digest{};
    unsigned int length = 0;
    // EVP_Digest returns 1 on success; the length test also makes sure that the whole 32-byte
    // array was filled.
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1 ||
        length != digest.size())
        throw HotFixPackageError("SHA-256 is unavailable");
    return digest;
}

std::vector<std::uint8_t> HotFixPackage::Write(std::span<const HotFixChunk> stripped,
                                               std::span<const HotFixChunk> unstripped,
                                               const Ed25519Signer& signer) {
    // An empty `unstripped` means a package without digests, not a mismatch.
    const bool withSymbols = !unstripped.empty();
    if (withSymbols && unstripped.size() != stripped.size())
        throw HotFixPackageError("The symbol chunks do not match the package's chunks");
    Writer writer;
    writer.Raw(kPackageMagic);
    writer.U32(withSymbols ? kFlagSymbolDigests : 0);
    writer.U32(static_cast<std::uint32_t>(stripped.size()));
    for (std::size_t i = 0; i < stripped.size(); ++i) {
        writer.Chunk(stripped[i]);
        if (withSymbols) {
            // A digest is stored without a name and belongs to its chunk by position alone, so
            // differing orders would bind it to the wrong chunk.
            if (unstripped[i].name != stripped[i].name)
                throw HotFixPackageError("Symbol chunk " + unstripped[i].name + " is out of order");
            writer.Raw(Sha256(unstripped[i].bytes));
        }
    }
    // Signed before the signature is appended: it covers magic, flags, count and entries, which is
    // the range Open gets by cutting off the tail.
    const Ed25519Signature signature = signer.Sign(writer.bytes);
    writer.Raw(signature);
    // A returned member is not moved implicitly; without std::move the whole buffer would be
    // copied.
    return std::move(writer.bytes);
}

std::vector<std::uint8_t> HotFixPackage::WriteSymbols(std::span<const HotFixChunk> unstripped) {
    Writer writer;
    writer.Raw(kSymbolsMagic);
    writer.U32(static_cast<std::uint32_t>(unstripped.size()));
    for (const HotFixChunk& chunk : unstripped) writer.Chunk(chunk);
    return std::move(writer.bytes);
}

std::vector<std::uint8_t> HotFixPackage::WriteEncrypted(std::span<const HotFixChunk> stripped,
                                                        std::span<const HotFixChunk> unstripped,
                                                        const Ed25519Signer& signer, std::int32_t key) {
    // Signing comes first and encryption last, so OpenEncrypted has to decrypt before it can
    // verify.
    return MD5Utils::EncryptDES(Write(stripped, unstripped, signer), key);
}

HotFixPackage::Contents HotFixPackage::Open(std::span<const std::uint8_t> plaintext,
                                            const Ed25519PublicKey& publicKey) {
    constexpr const char* what = "The hot-fix package";
    Ed25519Signature signature{};
    // The minimum is 8 bytes of magic, 8 for flags and count and 64 of signature: 80 bytes, a
    // package with no chunks. The test also keeps the size subtraction below from wrapping.
    if (plaintext.size() < kPackageMagic.size() + 8 + signature.size()) {
        // Say "not a package" for foreign data, "truncated" for a cut-off one.
        Reader head(plaintext, what);
        if (plaintext.size() >= kPackageMagic.size()) CheckMagic(head, kPackageMagic, what);
        throw HotFixPackageError(std::string(what) + " is truncated");
    }
    const auto signedPart = plaintext.first(plaintext.size() - signature.size());
    std::memcpy(signature.data(), plaintext.data() + signedPart.size(), signature.size());

    // The magic is checked ahead of the signature so that foreign data is named as such. Parsing
    // starts over with a fresh reader once the signature holds.
    Reader magicReader(signedPart, what);
    CheckMagic(magicReader, kPackageMagic, what);
    // The signature is checked before the entries are trusted: a tampered, truncated or re-signed
    // package fails here whatever its layout claims.
    if (!Ed25519Verify(publicKey, signedPart, signature))
        throw HotFixPackageError(std::string(what) +
                                 " has no valid signature (tampered, truncated or signed with another key)");

    Reader reader(signedPart, what);
    reader.Take(kPackageMagic.size());
    const std::uint32_t flags = reader.U32();
    if ((flags & ~kKnownFlags) != 0) throw HotFixPackageError(std::string(what) + " has unknown flags");
    const bool withSymbols = (flags & kFlagSymbolDigests) != 0;
    const std::uint32_t count = reader.U32();
    // Dividing avoids the overflow that count * 6 could have. With 60 bytes remaining a count of
    // 10 passes and 11 is refused before reserve can ask for memory.
    if (count > reader.Remaining() / 6) throw HotFixPackageError(std::string(what) + " is truncated");
    Contents contents;
    contents.chunks.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        contents.chunks.push_back(reader.Chunk());
        // One digest is pushed per chunk, which keeps both vectors aligned by index for
        // OpenSymbols.
        if (withSymbols) {
            Digest digest{};
            auto bytes = reader.Take(digest.size());
            std::copy(bytes.begin(), bytes.end(), digest.begin());
            contents.symbolDigests.push_back(digest);
        }
    }
    if (!reader.AtEnd()) throw HotFixPackageError(std::string(what) + " has trailing bytes after its chunks");
    return contents;
}

HotFixPackage::Contents HotFixPackage::OpenEncrypted(std::span<const std::uint8_t> ciphertext,
                                                     std::int32_t key, const Ed25519PublicKey& publicKey) {
    if (ciphertext.empty()) throw HotFixPackageError("The hot-fix package is empty");
    std::vector<std::uint8_t> plaintext;
    try {
        plaintext = MD5Utils::DecryptDES(ciphertext, key);
    } catch (const CryptographicError& error) {
        throw HotFixPackageError(
            std::string("The hot-fix package cannot be decrypted (wrong key or damaged data): ") +
            error.what());
    }
    // Called outside the try block, so layout and signature errors keep their own messages.
    return Open(plaintext, publicKey);
}

std::vector<HotFixChunk> HotFixPackage::OpenSymbols(std::span<const std::uint8_t> symbols,
                                                    const Contents& package) {
    constexpr const char* what = "The hot-fix symbol file";
    // A package written without digests has an empty symbolDigests, so the sizes differ as soon as
    // it holds one chunk.
    if (package.symbolDigests.size() != package.chunks.size())
        throw HotFixPackageError("The hot-fix package was built without symbols");
    Reader reader(symbols, what);
    CheckMagic(reader, kSymbolsMagic, what);
    const std::uint32_t count = reader.U32();
    if (count != package.chunks.size())
        throw HotFixPackageError(std::string(what) + " does not belong to the hot-fix package (chunk count)");
    std::vector<HotFixChunk> chunks;
    chunks.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        HotFixChunk chunk = reader.Chunk();
        // Compared index by index: the right chunks in another order are refused too.
        if (chunk.name != package.chunks[i].name || Sha256(chunk.bytes) != package.symbolDigests[i])
            throw HotFixPackageError(std::string(what) + " does not belong to the hot-fix package (chunk " +
                                     chunk.name + ")");
        chunks.push_back(std::move(chunk));
    }
    if (!reader.AtEnd()) throw HotFixPackageError(std::string(what) + " has trailing bytes after its chunks");
    return chunks;
}

}  // namespace Orn

/*
 * Computes MD5 digests and runs DES-CBC over byte buffers, Base64 text and files. The digest
 * functions share one incremental hasher, so streamed and in-memory data give the same text. The
 * DES operations all derive their key through KeyFor and use the same initialisation vector, so
 * encryption and decryption match for equal `key` values. The text forms wrap the byte cipher in
 * Base64, and the file form feeds the cipher chunk by chunk.
 */
#include "shell/update/codec/MD5Utils.h"

#include <openssl/evp.h>

#include <memory>

#include "engine/app/AtomicFile.h"
#include "orn/BuildSettings.h"
#include "shell/update/codec/detail/Base64.h"
#include "shell/update/codec/detail/DesCbc.h"
#include "shell/update/codec/detail/PosixFile.h"
#include "shell/update/codec/detail/Utf8.h"

namespace Orn {
namespace {

// Read and cipher buffer of the streaming operations: bounds the memory a file costs.
constexpr std::size_t kChunkSize = 0x80000;

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// Incremental MD5 on the default provider.
class Md5 {
public:
    Md5() : ctx(EVP_MD_CTX_new()) {
        if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1)
            throw CryptographicError("MD5 is unavailable in OpenSSL");
    }
    // May be called repeatedly; the digest depends on the bytes in order, not on how they were
    // divided into calls.
    void Update(const void* data, std::size_t size) {
        if (EVP_DigestUpdate(ctx.get(), data, size) != 1) throw CryptographicError("MD5 failed");
    }
    // Finalises the context, so it is called once, after the last Update.
    std::string Hex(bool lower) {
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int size = 0;
        if (EVP_DigestFinal_ex(ctx.get(), digest, &size) != 1 || size != 16)
            throw CryptographicError("MD5 failed");
        const char* digits = lower ? "0123456789abcdef" : "0123456789ABCDEF";
        std::string text(32, '0');
        for (unsigned int i = 0; i < 16; ++i) {
            // The high half of the byte comes first: 0x3F becomes "3f", or "3F" in uppercase.
            text[2 * i] = digits[digest[i] >> 4];
            text[2 * i + 1] = digits[digest[i] & 0x0F];
        }
        return text;
    }

private:
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> ctx;
};

std::string DigestOf(std::span<const std::uint8_t> bytes, bool lower) {
    Md5 md5;
    md5.Update(bytes.data(), bytes.size());
    return md5.Hex(lower);
}

// A view of the same memory, valid only as long as the text behind it.
std::span<const std::uint8_t> BytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The key is the first 8 characters of the decimal sum of `key` and the build constant. A sum of
// 123456789 gives "12345678"; a minus sign counts as a character, so -1234567 is just long enough,
// while 1234567 raises std::invalid_argument.
detail::DesBlock KeyFor(std::int32_t key) {
    return detail::DeriveDesKey(key, orn_build::kDesKeyConstant);
}

}  // namespace

const std::array<std::uint8_t, 8> MD5Utils::rgbKey = orn_build::kDesIv;

std::string MD5Utils::MD5File(const std::filesystem::path& file, std::int64_t& size) {
    detail::InputFile input(file);
    Md5 md5;
    std::vector<std::uint8_t> buffer(kChunkSize);
    std::int64_t total = 0;
    // Read may return less than a full buffer; the loop ends only when it returns 0.
    while (const std::size_t got = input.Read(buffer.data(), buffer.size())) {
        md5.Update(buffer.data(), got);
        total += static_cast<std::int64_t>(got);
    }
    // Assigned after the whole file has been read, so an exception while reading leaves the
    // caller's value unchanged.
    size = total;
    return md5.Hex(true);
}

std::string MD5Utils::MD5File(const std::filesystem::path& file) {
    std::int64_t size = 0;
    return MD5File(file, size);
}

std::string MD5Utils::MD5ByteFile(std::span<const std::uint8_t> data) {
    return DigestOf(data, true);
}

std::string MD5Utils::MD5Server(std::string_view str, bool isLower) {
    return DigestOf(BytesOf(str), isLower);
}

std::string MD5Utils::MD5(std::string_view source) {
    return DigestOf(BytesOf(source), true);
}

std::vector<std::uint8_t> MD5Utils::EncryptDES(std::span<const std::uint8_t> srcBs, std::int32_t key) {
    return detail::DesCbcTransform(detail::DesDirection::Encrypt, KeyFor(key), rgbKey, srcBs);
}

std::vector<std::uint8_t> MD5Utils::DecryptDES(std::span<const std::uint8_t> srcBs, std::int32_t key) {
    return detail::DesCbcTransform(detail::DesDirection::Decrypt, KeyFor(key), rgbKey, srcBs);
}

std::string MD5Utils::EncryptDES(std::string_view srcBs, std::int32_t key) {
    return detail::Base64Encode(EncryptDES(BytesOf(srcBs), key));
}

std::optional<std::string> MD5Utils::DecryptDES(std::string_view srcBs, std::int32_t key) {
    // Only faults of the data are swallowed; an unusable cipher library still reaches the caller.
    std::vector<std::uint8_t> cipherText;
    detail::DesBlock derived;
    try {
        // Malformed Base64 and a key text that is too short both raise std::invalid_argument, so
        // one handler covers them.
        cipherText = detail::Base64Decode(srcBs);
        derived = KeyFor(key);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    // Constructed between the two try blocks on purpose: a CryptographicError from here means the
    // cipher could not be set up and must propagate, whereas one from Update or Final means bad
    // ciphertext and gives an empty result.
    detail::DesCbc cipher(detail::DesDirection::Decrypt, derived, rgbKey);
    std::vector<std::uint8_t> plain(cipherText.size() + 16);
    try {
        std::size_t size = cipher.Update(cipherText, plain.data());
        size += cipher.Final(plain.data() + size);
        plain.resize(size);
    } catch (const CryptographicError&) {
        return std::nullopt;
    }
    return detail::Utf8Sanitize(plain);
}

void MD5Utils::EncryptDESFile(const std::filesystem::path& inFilePath,
                              const std::filesystem::path& outFilePath, std::int32_t key) {
    // The cipher and the input are opened before the writer, so a bad key or a missing input fails
    // before any output is begun.
    detail::DesCbc cipher(detail::DesDirection::Encrypt, KeyFor(key), rgbKey);
    detail::InputFile input(inFilePath);
    engine::AtomicFileWriter output(outFilePath);
    std::vector<std::uint8_t> in(kChunkSize);
    // The extra block leaves room for bytes the cipher held back from an earlier chunk whose
    // length was not a multiple of 8.
    std::vector<std::uint8_t> out(kChunkSize + 8);
    // To the end of the file rather than to a length taken at the start: a file that shrinks while
    // it is read must not loop forever.
    while (const std::size_t got = input.Read(in.data(), in.size())) {
        const std::size_t produced = cipher.Update({in.data(), got}, out.data());
        output.Write(out.data(), produced);
    }
    // Writes the padded last block of 8 bytes, even when the input is empty or already aligned: 10
    // input bytes give 16 in total, and 16 give 24.
    const std::size_t last = cipher.Final(out.data());
    output.Write(out.data(), last);
    // An exception at an earlier step skips this, so the output is never replaced by a partial
    // ciphertext.
    output.Commit();
}

}  // namespace Orn

#pragma once
// Digests and the DES cipher of the hot update, the configuration database and the hot-fix loader.
// Stateless and free of shared mutable state: every operation may run on any thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "shell/tasks/CTask.h"

namespace Orn {

// Ciphertext that cannot be decrypted (length not a positive multiple of the block size, bad padding)
// and failures inside the cipher library.
class CryptographicError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MD5Utils {
public:
    // The initialisation vector of every DES operation; a build setting, read-only for the process.
    static const std::array<std::uint8_t, 8> rgbKey;

    // Digests. Every digest text is 32 hex digits; all but MD5Server(str, false) are lowercase.
    // The file forms stream the file; a missing or unreadable file raises std::filesystem::filesystem_error.
    static std::string MD5File(const std::filesystem::path& file, std::int64_t& size);
    static std::string MD5File(const std::filesystem::path& file);
    static std::string MD5ByteFile(std::span<const std::uint8_t> data);
    // Digest of the UTF-8 bytes of `str`, uppercase unless `isLower`.
    static std::string MD5Server(std::string_view str, bool isLower);
    // Digest of the UTF-8 bytes of `source`, lowercase.
    static std::string MD5(std::string_view source);

    // DES-CBC with PKCS#7 padding; the key is derived from `key` and the build's key constant.
    // Raise std::invalid_argument when the derived key text is shorter than 8 characters,
    // CryptographicError for undecryptable ciphertext or when the cipher is unavailable.
    static std::vector<std::uint8_t> EncryptDES(std::span<const std::uint8_t> srcBs, std::int32_t key);
    static std::vector<std::uint8_t> DecryptDES(std::span<const std::uint8_t> srcBs, std::int32_t key);

    // Text forms: UTF-8 text in, Base64 (standard alphabet, "=" padding, no line breaks) out.
    // EncryptDES raises as the byte form does.
    static std::string EncryptDES(std::string_view srcBs, std::int32_t key);
    // Empty optional when the text is not Base64, the key cannot be derived or the ciphertext does
    // not decrypt. Invalid UTF-8 in the plaintext is no failure: each bad sequence becomes U+FFFD.
    static std::optional<std::string> DecryptDES(std::string_view srcBs, std::int32_t key);

    // Encrypts a file in 0x80000-byte chunks without holding it in memory. The output is replaced
    // atomically: until the call succeeds, the old content (or no file) stays under outFilePath.
    // File errors raise std::filesystem::filesystem_error; key errors as EncryptDES.
    static void EncryptDESFile(const std::filesystem::path& inFilePath,
                               const std::filesystem::path& outFilePath, std::int32_t key);

    // A task: fetches the URL (http(s), file URL or plain path) and yields whether it downloaded
    // without error and its digest equals `md5` exactly (case-sensitive). A failed request yields
    // false and writes its error text + " URL:" + fileURL as an error line; it never retries.
    static Tasks::CTask<bool> MD5FileURL(std::string fileURL, std::string md5);
};

}  // namespace Orn

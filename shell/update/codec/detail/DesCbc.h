#pragma once
// DES-CBC on OpenSSL's EVP interface, with the key and IV given explicitly. The DES operations of
// MD5Utils are built on it; it is separate so that known-answer vectors can exercise the cipher.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace Orn::detail {

using DesBlock = std::array<std::uint8_t, 8>;

enum class DesDirection { Encrypt, Decrypt };

// Derives the 8 key bytes from an integer key: key + constant with 32-bit wrap-around, written in
// decimal, first 8 characters. std::invalid_argument when the text is shorter.
DesBlock DeriveDesKey(std::int32_t key, std::int32_t constant);

// One streaming DES-CBC transform. DES lives in OpenSSL's legacy provider; both it and the default
// provider are loaded once into a private library context, and CryptographicError is raised when
// that fails. Not copyable; one instance per thread.
class DesCbc {
public:
    DesCbc(DesDirection direction, const DesBlock& key, const DesBlock& iv, bool padding = true);
    ~DesCbc();
    DesCbc(const DesCbc&) = delete;
    DesCbc& operator=(const DesCbc&) = delete;

    // Transforms `in` into `out`, which must have room for in.size() + 8 bytes; returns the count written.
    std::size_t Update(std::span<const std::uint8_t> in, std::uint8_t* out);
    // Emits the padded last block when encrypting; checks and strips the padding when decrypting
    // (CryptographicError when the total length or the padding is wrong). `out` needs 8 bytes.
    std::size_t Final(std::uint8_t* out);

private:
    EVP_CIPHER_CTX* ctx;
    DesDirection direction;
    bool padding;
    std::uint64_t consumed = 0;
};

// The whole transform of one byte array.
std::vector<std::uint8_t> DesCbcTransform(DesDirection direction, const DesBlock& key, const DesBlock& iv,
                                          std::span<const std::uint8_t> in, bool padding = true);

}  // namespace Orn::detail

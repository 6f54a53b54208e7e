#include "shell/update/codec/detail/DesCbc.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

#include "shell/update/codec/MD5Utils.h"
#include "shell/update/codec/OpenSslErrors.h"

namespace Orn::detail {
namespace {

// A private library context keeps the legacy provider away from every other OpenSSL user in the
// process. Created once and kept for the life of the process: freeing it at exit would race
// OpenSSL's own exit handler.
struct DesCipherSource {
    const EVP_CIPHER* cipher = nullptr;
    std::string error;

    DesCipherSource() {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (context == nullptr) {
            error = "Could not create an OpenSSL library context: " + OpenSslErrors();
            return;
        }
        if (OSSL_PROVIDER_load(context, "legacy") == nullptr) {
            error = "DES is unavailable: the OpenSSL legacy provider could not be loaded (" +
                    OpenSslErrors() + ")";
            return;
        }
        if (OSSL_PROVIDER_load(context, "default") == nullptr) {
            error = "The OpenSSL default provider could not be loaded: " + OpenSslErrors();
            return;
        }
        cipher = EVP_CIPHER_fetch(context, "DES-CBC", nullptr);
        if (cipher == nullptr) error = "DES-CBC is unavailable in OpenSSL: " + OpenSslErrors();
    }
};

const EVP_CIPHER* DesCipher() {
    static const DesCipherSource source;
    if (source.cipher == nullptr) throw CryptographicError(source.error);
    return source.cipher;
}

// EVP lengths are int; larger inputs go through in pieces of whole blocks.
constexpr std::size_t kMaxPiece = (INT_MAX / 8 - 1) * 8;

}  // namespace

DesBlock DeriveDesKey(std::int32_t key, std::int32_t constant) {
    // Unsigned addition wraps by definition; the conversion back is modular since C++20.
    const auto sum =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(key) + static_cast<std::uint32_t>(constant));
    const std::string text = std::to_string(sum);
    // The key text is a secret of the build: the message must not carry it.
    if (text.size() < 8) throw std::invalid_argument("The DES key gives fewer than 8 key characters");
    DesBlock bytes{};
    std::copy_n(text.begin(), 8, bytes.begin());
    return bytes;
}

DesCbc::DesCbc(DesDirection direction, const DesBlock& key, const DesBlock& iv, bool padding)
    : ctx(nullptr), direction(direction), padding(padding) {
    const EVP_CIPHER* cipher = DesCipher();
    ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) throw std::bad_alloc();
    const int encrypt = direction == DesDirection::Encrypt ? 1 : 0;
    if (EVP_CipherInit_ex2(ctx, cipher, key.data(), iv.data(), encrypt, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0) != 1) {
        const std::string detail = OpenSslErrors();
        EVP_CIPHER_CTX_free(ctx);
        throw CryptographicError("DES-CBC could not be initialised: " + detail);
    }
}

DesCbc::~DesCbc() {
    EVP_CIPHER_CTX_free(ctx);
}

std::size_t DesCbc::Update(std::span<const std::uint8_t> in, std::uint8_t* out) {
    std::size_t written = 0;
    while (!in.empty()) {
        const std::size_t piece = std::min(in.size(), kMaxPiece);
        int produced = 0;
        if (EVP_CipherUpdate(ctx, out + written, &produced, in.data(), static_cast<int>(piece)) != 1)
            throw CryptographicError("DES-CBC failed: " + OpenSslErrors());
        written += static_cast<std::size_t>(produced);
        consumed += piece;
        in = in.subspan(piece);
    }
    return written;
}

std::size_t DesCbc::Final(std::uint8_t* out) {
    // Checked here rather than left to OpenSSL so that the two faults of a ciphertext get distinct texts.
    if (direction == DesDirection::Decrypt && (consumed % 8 != 0 || (padding && consumed == 0)))
        throw CryptographicError("DES ciphertext length " + std::to_string(consumed) +
                                 " is not a positive multiple of 8 bytes");
    if (direction == DesDirection::Encrypt && !padding && consumed % 8 != 0)
        throw CryptographicError("DES input without padding must be a multiple of 8 bytes");
    int produced = 0;
    if (EVP_CipherFinal_ex(ctx, out, &produced) != 1) {
        ERR_clear_error();
        throw CryptographicError("DES padding is invalid");
    }
    return static_cast<std::size_t>(produced);
}

std::vector<std::uint8_t> DesCbcTransform(DesDirection direction, const DesBlock& key, const DesBlock& iv,
                                          std::span<const std::uint8_t> in, bool padding) {
    DesCbc cipher(direction, key, iv, padding);
    std::vector<std::uint8_t> out(in.size() + 16);
    std::size_t size = cipher.Update(in, out.data());
    size += cipher.Final(out.data() + size);
    out.resize(size);
    return out;
}

}  // namespace Orn::detail

#include "shell/update/codec/ManifestSignature.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

#include "orn/BuildSettings.h"
#include "shell/update/codec/OpenSslErrors.h"

namespace Orn {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

template <std::size_t N>
bool FromHex(std::string_view hex, std::array<std::uint8_t, N>& out) {
    if (hex.size() != 2 * N) return false;
    for (std::size_t i = 0; i < N; ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

}  // namespace

ManifestKey ManifestPublicKey() {
    ManifestKey key{};
    if (!FromHex(std::string_view(orn_build::kManifestPublicKeyHex), key))
        throw ManifestSignatureError("the build's manifest public key is not 64 hex digits");
    return key;
}

void VerifyManifestSignature(std::string_view manifest, std::string_view signatureText,
                             const ManifestKey& key) {
    std::string_view text = signatureText;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    std::array<std::uint8_t, 64> signature{};
    if (text.empty()) throw ManifestSignatureError("the manifest has no signature");
    if (!FromHex(text, signature))
        throw ManifestSignatureError("the manifest's signature is not 128 hex digits");
    std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> context(EVP_MD_CTX_new());
    if (!pkey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        throw ManifestSignatureError("Ed25519 is unavailable: " + OpenSslErrors());
    const int result =
        EVP_DigestVerify(context.get(), signature.data(), signature.size(),
                         reinterpret_cast<const unsigned char*>(manifest.data()), manifest.size());
    ERR_clear_error();  // a failed verification leaves an error on the queue; it is no fault here
    if (result != 1)
        throw ManifestSignatureError("the manifest's signature does not match the build's manifest key");
}

std::string ManifestSignatureText(std::span<const std::uint8_t, 64> signature) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(129);
    for (const std::uint8_t b : signature) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    text += '\n';
    return text;
}

}  // namespace Orn

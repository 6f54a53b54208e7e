/*
 * Checks a manifest's detached Ed25519 signature, given as hex text, and writes signatures in that
 * same form. Verification returns normally only for a valid signature; each rejection raises
 * ManifestSignatureError.
 */
#include "shell/update/codec/ManifestSignature.h"

#include "orn/BuildSettings.h"
#include "shell/update/codec/Ed25519.h"

namespace Orn {

ManifestKey ManifestPublicKey() {
    ManifestKey key{};
    if (!HexToBytes(std::string_view(orn_build::kManifestPublicKeyHex), key))
        throw ManifestSignatureError("the build's manifest public key is not 64 hex digits");
    return key;
}

void VerifyManifestSignature(std::string_view manifest, std::string_view signatureText,
                             const ManifestKey& key) {
    std::string_view text = signatureText;
    // Drops the newline that ManifestSignatureText appends, and other trailing blanks; leading
    // ones still fail as non-hex.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    Ed25519Signature signature{};
    if (text.empty()) throw ManifestSignatureError("the manifest has no signature");
    if (!HexToBytes(text, signature))
        throw ManifestSignatureError("the manifest's signature is not 128 hex digits");
    bool valid = false;
    try {
        // The signature covers the manifest's exact bytes, so reformatting the JSON would
        // invalidate it.
        valid = Ed25519Verify(key, {reinterpret_cast<const std::uint8_t*>(manifest.data()), manifest.size()},
                              signature);
    } catch (const SignatureError& e) {
        // Rethrown under the manifest's own error type, so callers handle a single one.
        throw ManifestSignatureError(e.what());
    }
    if (!valid)
        throw ManifestSignatureError("the manifest's signature does not match the build's manifest key");
}

std::string ManifestSignatureText(std::span<const std::uint8_t, 64> signature) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // 64 bytes give 128 digits, plus the newline.
    text.reserve(129);
    for (const std::uint8_t b : signature) {
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    text += '\n';
    return text;
}

}  // namespace Orn

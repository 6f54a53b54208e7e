#pragma once
// The signature of the server's resource manifest. `orn pack` signs the exact bytes of the
// server's "ABFiles.txt" with the release manifest key (Ed25519) and writes the signature beside
// it as "ABFiles.txt.sig": the 64 signature bytes as 128 lower-case hex digits and a line end. The
// manifest itself keeps its format. Because the manifest holds every file's digest and the
// resource version, a verified manifest whose version is the version record's ties the hot-fix
// package and the configuration database to one signed release: an older package, or a database
// from elsewhere, cannot be served under a newer version.
//
// The shell verifies against the build setting kManifestPublicKeyHex before it uses a manifest
// from the server. Pure functions; any thread.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shell/update/codec/Ed25519.h"

namespace Orn {

class ManifestSignatureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using ManifestKey = Ed25519PublicKey;

inline constexpr std::string_view kManifestSignatureSuffix = ".sig";

// The build's manifest public key.
ManifestKey ManifestPublicKey();
// Raises ManifestSignatureError saying what is wrong: the signature text is not 128 hex digits,
// or it is not a signature of `manifest` under `key`.
void VerifyManifestSignature(std::string_view manifest, std::string_view signatureText,
                             const ManifestKey& key);
// The file text of a signature (what `orn pack` writes).
std::string ManifestSignatureText(std::span<const std::uint8_t, 64> signature);

}  // namespace Orn

#pragma once
// Ed25519 signatures of the hot-fix package and of the server's manifest (OpenSSL EVP). The shell
// only verifies, against the public keys of its build settings; signing happens when content is
// packed, with a private key file that never ships with the shell.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Orn {

class SignatureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using Ed25519PublicKey = std::array<std::uint8_t, 32>;
using Ed25519Signature = std::array<std::uint8_t, 64>;

// A private signing key. Move-only; the key material stays inside OpenSSL.
class Ed25519Signer {
public:
    // Reads a PEM private key (PKCS#8, as `openssl genpkey -algorithm ed25519` writes it).
    // Raises SignatureError naming the file when it is missing, unreadable or not an Ed25519 key.
    static Ed25519Signer FromPemFile(const std::filesystem::path& file);
    // A fresh random key (tests, key generation).
    static Ed25519Signer Generate();

    Ed25519Signer(Ed25519Signer&&) noexcept;
    Ed25519Signer& operator=(Ed25519Signer&&) noexcept;
    ~Ed25519Signer();

    Ed25519PublicKey PublicKey() const;
    Ed25519Signature Sign(std::span<const std::uint8_t> message) const;

private:
    struct Key;
    explicit Ed25519Signer(std::unique_ptr<Key> key);
    std::unique_ptr<Key> key_;
};

// True when `signature` is a valid signature of `message` under `publicKey`.
bool Ed25519Verify(const Ed25519PublicKey& publicKey, std::span<const std::uint8_t> message,
                   const Ed25519Signature& signature);

// Exactly 2 x out.size() hex digits (either case) into `out`; false otherwise.
bool HexToBytes(std::string_view hex, std::span<std::uint8_t> out);

// 64 hex digits to a key; raises std::invalid_argument otherwise.
Ed25519PublicKey Ed25519PublicKeyFromHex(std::string_view hex);

}  // namespace Orn

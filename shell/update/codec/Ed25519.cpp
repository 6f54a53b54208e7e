/*
 * Signs and verifies Ed25519 messages through OpenSSL's EVP interface and parses hex into
 * fixed-size byte arrays. A signer owns one private key, loaded from a PEM file or generated, from
 * which it derives the public key and signatures. Verification needs no signer, just the raw
 * public key. OpenSSL failures become SignatureError, whereas a signature that does not match is
 * an ordinary false result.
 */
#include "shell/update/codec/Ed25519.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <utility>

#include "shell/update/codec/OpenSslErrors.h"

namespace Orn {
namespace {

struct PkeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxDeleter>;

// Returns 0 to 15, or -1 for a character that is no hex digit, which callers must test before
// combining digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Defined here so that the header needs no OpenSSL types.
struct Ed25519Signer::Key {
    PkeyPtr pkey;
};

Ed25519Signer::Ed25519Signer(std::unique_ptr<Key> key) : key_(std::move(key)) {}
// The moves and the destructor are defaulted here, not in the header, because unique_ptr can
// destroy a Key only where the type is complete. A moved-from signer holds a null key_, so it must
// not be asked for a key or a signature.
Ed25519Signer::Ed25519Signer(Ed25519Signer&&) noexcept = default;
Ed25519Signer& Ed25519Signer::operator=(Ed25519Signer&&) noexcept = default;
Ed25519Signer::~Ed25519Signer() = default;

Ed25519Signer Ed25519Signer::FromPemFile(const std::filesystem::path& file) {
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (stream == nullptr) throw SignatureError("Signing key " + file.string() + " cannot be opened");
    PkeyPtr pkey(PEM_read_PrivateKey(stream, nullptr, nullptr, nullptr));
    // Closed before any check, so neither error path below leaks the stream.
    std::fclose(stream);
    if (!pkey)
        throw SignatureError("Signing key " + file.string() +
                             " is not a PEM private key: " + OpenSslErrors());
    // The PEM reader accepts other key types too, such as RSA, so the type is checked before a
    // signer exists.
    if (EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519)
        throw SignatureError("Signing key " + file.string() + " is not an Ed25519 key");
    return Ed25519Signer(std::make_unique<Key>(Key{std::move(pkey)}));
}

Ed25519Signer Ed25519Signer::Generate() {
    PkeyPtr pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!pkey) throw SignatureError("Ed25519 key generation failed: " + OpenSslErrors());
    return Ed25519Signer(std::make_unique<Key>(Key{std::move(pkey)}));
}

Ed25519PublicKey Ed25519Signer::PublicKey() const {
    Ed25519PublicKey out{};
    // Holds the buffer's capacity going in and the written length coming out, hence the comparison
    // afterwards.
    std::size_t length = out.size();
    if (EVP_PKEY_get_raw_public_key(key_->pkey.get(), out.data(), &length) != 1 || length != out.size())
        throw SignatureError("Ed25519 public key unavailable: " + OpenSslErrors());
    return out;
}

Ed25519Signature Ed25519Signer::Sign(std::span<const std::uint8_t> message) const {
    MdCtxPtr context(EVP_MD_CTX_new());
    Ed25519Signature signature{};
    std::size_t length = signature.size();
    // Ed25519 hashes internally: no digest is given, and the message goes in one call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_->pkey.get()) != 1 ||
        EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1 ||
        length != signature.size())
        throw SignatureError("Ed25519 signing failed: " + OpenSslErrors());
    return signature;
}

bool Ed25519Verify(const Ed25519PublicKey& publicKey, std::span<const std::uint8_t> message,
                   const Ed25519Signature& signature) {
    PkeyPtr pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
    MdCtxPtr context(EVP_MD_CTX_new());
    if (!pkey || !context) throw SignatureError("Ed25519 is unavailable: " + OpenSslErrors());
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        throw SignatureError("Ed25519 is unavailable: " + OpenSslErrors());
    const int result =
        EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size());
    ERR_clear_error();  // a failed verification leaves an error on the queue; it is no fault here
    // EVP_DigestVerify returns 1 only for a match; zero and negative results both count as not
    // verified.
    return result == 1;
}

// Bytes are written as they are parsed, so a false result can leave `out` partly changed: "01zz"
// stores 1 and then fails. A wrong length fails before anything is written.
bool HexToBytes(std::string_view hex, std::span<std::uint8_t> out) {
    if (hex.size() != out.size() * 2) return false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int high = HexDigit(hex[2 * i]);
        const int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // "a7" gives 10 * 16 + 7 = 167.
        out[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}

Ed25519PublicKey Ed25519PublicKeyFromHex(std::string_view hex) {
    Ed25519PublicKey key{};
    // HexToBytes would reject this length as well; testing it first lets the message state the
    // length received.
    if (hex.size() != key.size() * 2)
        throw std::invalid_argument("An Ed25519 public key is 64 hex digits, got " +
                                    std::to_string(hex.size()));
    if (!HexToBytes(hex, key)) throw std::invalid_argument("An Ed25519 public key has only hex digits");
    return key;
}

}  // namespace Orn

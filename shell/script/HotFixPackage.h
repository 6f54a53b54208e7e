#pragma once
// The hot-fix package: precompiled Lua chunks, signed, then DES-encrypted under ILRKey.
//
// Plaintext layout (all integers little-endian):
//   "ORNHOT" 0x01 0x00          magic and format version
//   u32 flags                   bit 0: every entry carries the digest of its unstripped chunk
//   u32 count                   number of chunks, in load order
//   count x { u16 nameLength, name, u32 size, chunk bytes, [32-byte SHA-256 of the unstripped chunk] }
//   64-byte Ed25519 signature over every byte before it
// The symbol file pairs with a package: "ORNPDB" 0x01 0x00, u32 count, then count x { u16 nameLength,
// name, u32 size, chunk bytes }, the same chunks unstripped (line numbers and local names). It is
// neither encrypted nor signed itself: each of its chunks must match, by name, order and SHA-256, the
// digest the signed package holds for it.
//
// A chunk's name is the path of its source below the hot-fix folder ("OrnHot/Main.lua"); the
// interpreter reports it in error positions.
//
// Opening checks everything before returning a single byte: the parsers never read outside the
// input, and any fault raises HotFixPackageError with what is wrong.
#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/update/codec/Ed25519.h"

namespace Orn {

class HotFixPackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct HotFixChunk {
    std::string name;
    std::vector<std::uint8_t> bytes;

    bool operator==(const HotFixChunk&) const = default;
};

class HotFixPackage {
public:
    using Digest = std::array<std::uint8_t, 32>;

    // The signed plaintext of a package of `stripped` chunks. When `unstripped` is not empty it
    // must name the same chunks in the same order; their digests go under the signature.
    static std::vector<std::uint8_t> Write(std::span<const HotFixChunk> stripped,
                                           std::span<const HotFixChunk> unstripped,
                                           const Ed25519Signer& signer);
    // The symbol file of the same chunks, unstripped.
    static std::vector<std::uint8_t> WriteSymbols(std::span<const HotFixChunk> unstripped);
    // Write, then DES-encrypt under `key` (the integer-key form of MD5Utils).
    static std::vector<std::uint8_t> WriteEncrypted(std::span<const HotFixChunk> stripped,
                                                    std::span<const HotFixChunk> unstripped,
                                                    const Ed25519Signer& signer, std::int32_t key);

    // A verified package.
    struct Contents {
        std::vector<HotFixChunk> chunks;
        // Empty unless the package was written with symbol digests; one per chunk otherwise.
        std::vector<Digest> symbolDigests;
    };
    // Checks layout and signature of a decrypted package.
    static Contents Open(std::span<const std::uint8_t> plaintext, const Ed25519PublicKey& publicKey);
    // Decrypts with `key`, then Open. A wrong key or damaged ciphertext is reported as such.
    static Contents OpenEncrypted(std::span<const std::uint8_t> ciphertext, std::int32_t key,
                                  const Ed25519PublicKey& publicKey);
    // The unstripped chunks of `symbols`, checked against the digests of an opened package.
    static std::vector<HotFixChunk> OpenSymbols(std::span<const std::uint8_t> symbols,
                                                const Contents& package);

    static Digest Sha256(std::span<const std::uint8_t> data);
};

}  // namespace Orn

// The hot-fix package and its symbol file arrive with a hot update. The first byte picks what the
// rest is: a whole decrypted package (almost never correctly signed, so this reaches the signature
// check), a package body that the harness signs with its own key (so every layout check behind the
// signature is reached too), or a symbol file, which is not signed itself and is checked against
// the digests of a valid package. Each either opens or fails with HotFixPackageError.
#include <vector>

#include "shell/script/HotFixPackage.h"
#include "shell/update/codec/Ed25519.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

struct Fixture {
    Orn::Ed25519Signer signer = Orn::Ed25519Signer::Generate();
    Orn::Ed25519PublicKey publicKey = signer.PublicKey();
    std::vector<Orn::HotFixChunk> stripped = {{"OrnHot/Main.lua", {1, 2, 3}}, {"OrnHot/CLog.lua", {4}}};
    std::vector<Orn::HotFixChunk> unstripped = {{"OrnHot/Main.lua", {1, 2, 3, 9, 9}},
                                                {"OrnHot/CLog.lua", {4, 9}}};
    Orn::HotFixPackage::Contents withSymbols =
        Orn::HotFixPackage::Open(Orn::HotFixPackage::Write(stripped, unstripped, signer), publicKey);
};

const Fixture& GetFixture() {
    static const Fixture fixture;
    return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const Fixture& f = GetFixture();
    const std::span<const std::uint8_t> rest = OrnFuzz::Bytes(data + 1, size - 1);
    try {
        switch (data[0] % 3) {
            case 0:
                (void)Orn::HotFixPackage::Open(rest, f.publicKey);
                break;
            case 1: {
                std::vector<std::uint8_t> signed_(rest.begin(), rest.end());
                const Orn::Ed25519Signature signature = f.signer.Sign(signed_);
                signed_.insert(signed_.end(), signature.begin(), signature.end());
                const auto contents = Orn::HotFixPackage::Open(signed_, f.publicKey);
                ORN_FUZZ_CHECK(contents.symbolDigests.empty() ||
                               contents.symbolDigests.size() == contents.chunks.size());
                break;
            }
            default: {
                const auto chunks = Orn::HotFixPackage::OpenSymbols(rest, f.withSymbols);
                ORN_FUZZ_CHECK(chunks.size() == f.withSymbols.chunks.size());
                break;
            }
        }
    } catch (const Orn::HotFixPackageError&) {
    }
    return 0;
}

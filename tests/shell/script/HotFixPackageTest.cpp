/*
 * Round-trips hot-fix packages through the writer and the reader, then damages them step by step
 * and expects each damaged form to be refused. A package is laid out as signed plaintext and then
 * encrypted, so the tests alter the plaintext first and encrypt it again to get past decryption to
 * the check they are after. Symbol files carry no signature of their own; they are matched against
 * the digests held by an opened package, so a package has to be opened before its symbols. The
 * last test covers reading keys from PEM files and hex text.
 */
#include "shell/script/HotFixPackage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/update/codec/MD5Utils.h"

namespace Orn {
namespace {

// The same key encrypts and decrypts; the wrong-key case opens with kKey + 1000, which still fits
// in 32 bits.
constexpr std::int32_t kKey = 417305926;

// Copies the characters without a terminating zero, so "chunk a" gives 7 bytes.
std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Each Fixture generates its own key pair, so a package has to be opened with the public key of
// the same instance. The stripped and full lists hold the same names in the same order, which the
// writer requires when it is given both.
struct Fixture {
    Ed25519Signer signer = Ed25519Signer::Generate();
    std::vector<HotFixChunk> stripped{{"OrnHot/A.lua", Bytes("chunk a")},
                                      {"OrnHot/Main.lua", Bytes("chunk main")}};
    std::vector<HotFixChunk> full{{"OrnHot/A.lua", Bytes("chunk a with lines")},
                                  {"OrnHot/Main.lua", Bytes("chunk main with lines")}};
};

TEST(HotFixPackage, OpensWhatItWroteWithAndWithoutSymbols) {
    Fixture f;
    const auto plain = HotFixPackage::OpenEncrypted(
        HotFixPackage::WriteEncrypted(f.stripped, {}, f.signer, kKey), kKey, f.signer.PublicKey());
    EXPECT_EQ(plain.chunks, f.stripped);
    EXPECT_TRUE(plain.symbolDigests.empty());

    // Passing the full chunks puts their digests in the package, while the chunks it carries are
    // still the stripped ones.
    const auto withSymbols = HotFixPackage::OpenEncrypted(
        HotFixPackage::WriteEncrypted(f.stripped, f.full, f.signer, kKey), kKey, f.signer.PublicKey());
    EXPECT_EQ(withSymbols.chunks, f.stripped);
    EXPECT_EQ(HotFixPackage::OpenSymbols(HotFixPackage::WriteSymbols(f.full), withSymbols), f.full);
    // The plain package was written without digests, so even the right symbol file has nothing to
    // match and is refused.
    EXPECT_THROW(HotFixPackage::OpenSymbols(HotFixPackage::WriteSymbols(f.full), plain), HotFixPackageError);
}

// Every kind of bad package is refused with a message saying what is wrong.
TEST(HotFixPackage, RefusesBadPackages) {
    Fixture f;
    // Signed but not yet encrypted. The cases change copies of it, so one case cannot affect the
    // next.
    const auto plaintext = HotFixPackage::Write(f.stripped, {}, f.signer);
    const auto encrypt = [](std::vector<std::uint8_t> bytes) { return MD5Utils::EncryptDES(bytes, kKey); };
    struct Case {
        const char* name;
        // Called inside the loop's try block, so the damaged input is built under the trace that
        // names its case.
        std::function<std::vector<std::uint8_t>()> make;
        std::int32_t key;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"empty", [] { return std::vector<std::uint8_t>(); }, kKey, "empty"},
        {"wrong key", [&] { return encrypt(plaintext); }, kKey + 1000, ""},
        {"ciphertext not a block multiple",
         [&] {
             auto c = encrypt(plaintext);
             c.pop_back();
             return c;
         },
         kKey, "cannot be decrypted"},
        {"ciphertext cut at a block boundary",
         [&] {
             auto c = encrypt(plaintext);
             // Taking off 16 bytes keeps the length a block multiple, so unlike the case above
             // this one is not caught by its length alone.
             c.resize(c.size() - 16);
             return c;
         },
         kKey, ""},
        {"plaintext truncated",
         [&] {
             // The signature is the last 64 bytes. With 10 bytes gone, the last 64 start 10 bytes
             // earlier and mix chunk data with signature, so verification fails.
             return encrypt({plaintext.begin(), plaintext.begin() + plaintext.size() - 10});
         },
         kKey, "signature"},
        {"plaintext shorter than a header",
         [&] {
             return encrypt({plaintext.begin(), plaintext.begin() + 12});
         },
         kKey, "truncated"},
        {"chunk byte changed",
         [&] {
             auto p = plaintext;
             // One flipped bit is enough, because the signature covers the chunk data. Encrypting
             // after the change lets decryption succeed.
             p[30] ^= 1;
             return encrypt(p);
         },
         kKey, "signature"},
        {"signature byte changed",
         [&] {
             auto p = plaintext;
             p.at(p.size() - 1) ^= 0x80;  // at(): GCC 12 at -O3 cannot see that p is not empty
             return encrypt(p);
         },
         kKey, "signature"},
        {"unsigned (zero signature)",
         [&] {
             auto p = plaintext;
             // 64 bytes is the length of an Ed25519 signature; blanking it leaves the rest of the
             // package as it was written.
             std::fill(p.end() - 64, p.end(), 0);
             return encrypt(p);
         },
         kKey, "signature"},
        {"signed with another key",
         [&] { return encrypt(HotFixPackage::Write(f.stripped, {}, Ed25519Signer::Generate())); }, kKey,
         "signature"},
        {"not a package", [&] { return encrypt(std::vector<std::uint8_t>(200, 'x')); }, kKey,
         "not a hot-fix package"},
        {"other format version",
         [&] {
             auto p = plaintext;
             // This change breaks the signature too, yet the expected message is about the
             // version. The version therefore has to be checked before the signature, or this case
             // would report the wrong reason.
             p[6] = 2;
             return encrypt(p);
         },
         kKey, "format version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // The result is dropped, since returning at all is the failure. An exception of
            // another type is not caught here and fails the test as well.
            HotFixPackage::OpenEncrypted(c.make(), c.key, f.signer.PublicKey());
            ADD_FAILURE() << "accepted";
        } catch (const HotFixPackageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            // Whatever the reason, the text has to name the hot-fix package, so that a log line
            // makes sense on its own.
            EXPECT_NE(std::string(error.what()).find("hot-fix package"), std::string::npos) << error.what();
        }
    }
}

// The signature covers the digests, so a symbol file of other chunks cannot be slipped in.
TEST(HotFixPackage, RefusesSymbolsOfAnotherPackage) {
    Fixture f;
    const auto package =
        HotFixPackage::Open(HotFixPackage::Write(f.stripped, f.full, f.signer), f.signer.PublicKey());
    auto changed = f.full;
    // The name stays and only the content grows by one byte, so a comparison of names would not
    // notice; the digest does.
    changed[1].bytes.push_back('!');
    auto reordered = f.full;
    // Both chunks are genuine here, but digests are matched by position, so a changed order is
    // refused as well.
    std::swap(reordered[0], reordered[1]);
    const std::vector<std::vector<std::uint8_t>> bad = {
        HotFixPackage::WriteSymbols(changed),
        HotFixPackage::WriteSymbols(reordered),
        HotFixPackage::WriteSymbols({f.full.begin(), f.full.begin() + 1}),
        Bytes("ORNPDB"),
        Bytes("not symbols at all"),
    };
    for (const auto& symbols : bad)
        EXPECT_THROW(HotFixPackage::OpenSymbols(symbols, package), HotFixPackageError);
}

// The symbol file is not signed itself: every cut and every flipped byte must be refused cleanly
// (the sanitizer build checks that no read leaves the input).
TEST(HotFixPackage, EveryDamagedSymbolFileIsRefused) {
    Fixture f;
    const auto package =
        HotFixPackage::Open(HotFixPackage::Write(f.stripped, f.full, f.signer), f.signer.PublicKey());
    const auto symbols = HotFixPackage::WriteSymbols(f.full);
    // Stops one short of the full size, because the uncut file is valid. Length 0 is included.
    for (std::size_t length = 0; length < symbols.size(); ++length)
        EXPECT_THROW(HotFixPackage::OpenSymbols({symbols.data(), length}, package), HotFixPackageError)
            << length;
    for (std::size_t at = 0; at < symbols.size(); ++at) {
        auto damaged = symbols;
        // XOR with a non-zero value changes the byte whatever it was, so no round tests an
        // undamaged file by accident.
        damaged[at] ^= 0x5a;
        EXPECT_THROW(HotFixPackage::OpenSymbols(damaged, package), HotFixPackageError) << at;
    }
}

TEST(HotFixPackage, WriterRefusesMismatchedSymbolChunks) {
    Fixture f;
    // Two stripped chunks against one full chunk: the counts have to agree before the lists can be
    // paired.
    EXPECT_THROW(HotFixPackage::Write(f.stripped, {f.full.begin(), f.full.begin() + 1}, f.signer),
                 HotFixPackageError);
    auto renamed = f.full;
    // The count and the contents still agree; only the name differs, and that alone has to stop
    // the writer.
    renamed[0].name = "OrnHot/Other.lua";
    EXPECT_THROW(HotFixPackage::Write(f.stripped, renamed, f.signer), HotFixPackageError);
}

TEST(Ed25519, KeysFromFilesAndHex) {
    EXPECT_THROW(Ed25519Signer::FromPemFile("/nonexistent/key.pem"), SignatureError);
    EXPECT_THROW(Ed25519PublicKeyFromHex("abc"), std::invalid_argument);
    EXPECT_THROW(Ed25519PublicKeyFromHex(std::string(64, 'g')), std::invalid_argument);
    // A key is 32 bytes, so 64 hex digits. The 62 zeros fill bytes 0 to 30 and "fF" becomes byte
    // 31, which also shows that upper and lower case can be mixed.
    const auto key = Ed25519PublicKeyFromHex(std::string(62, '0') + "fF");
    EXPECT_EQ(key[31], 0xff);
    EXPECT_EQ(key[0], 0);
}

}  // namespace
}  // namespace Orn

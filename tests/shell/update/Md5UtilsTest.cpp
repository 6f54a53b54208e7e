/*
 * Tests the MD5 and DES functions of MD5Utils together with the helpers below them: key
 * derivation, the CBC transform, Base64 and UTF-8 repair. Published vectors and the openssl
 * command line serve as outside references, and the higher forms are then compared with the lower
 * ones. An integer key is added to a configured constant, and the first eight characters of the
 * decimal sum are the DES key. The byte form reports bad input by throwing, while text decryption
 * returns no value. The file form must give the same bytes as the byte form and leave the old
 * output alone when it fails.
 */
#include "shell/update/codec/MD5Utils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>

#include "orn/BuildSettings.h"
#include "shell/update/codec/detail/Base64.h"
#include "shell/update/codec/detail/DesCbc.h"
#include "shell/update/codec/detail/Utf8.h"
#include "tests/shell/update/DigestTestSupport.h"

namespace {

using namespace Orn::test;
using Orn::CryptographicError;
using Orn::MD5Utils;
using Orn::detail::DeriveDesKey;
using Orn::detail::DesBlock;
using Orn::detail::DesCbcTransform;
using Orn::detail::DesDirection;

// The lambda takes unsigned char because std::toupper is undefined for negative values, which a
// plain char can hold.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Takes the first eight bytes, so the input needs at least 16 hex digits or eight characters. With
// isHex false the character codes themselves are the block, which is how a decimal key text
// becomes a DES key.
DesBlock Block(std::string_view hexOrText, bool isHex = true) {
    const Bytes bytes = isHex ? FromHex(hexOrText) : BytesOf(hexOrText);
    DesBlock block{};
    std::copy_n(bytes.begin(), 8, block.begin());
    return block;
}

// The configured key of an integer key, computed independently of the library: 64-bit sum, wrapped by hand.
std::string ConfiguredKeyText(std::int32_t key) {
    // Added in 64 bits, so the sum itself cannot overflow; the two lines below bring it back into
    // 32-bit range. With a constant of 52837461, INT32_MAX gives 2200321108, less 4294967296 is
    // -2094646188, and the key text is "-2094646".
    std::int64_t sum = std::int64_t{key} + orn_build::kDesKeyConstant;
    if (sum > INT32_MAX) sum -= std::int64_t{1} << 32;
    if (sum < INT32_MIN) sum += std::int64_t{1} << 32;
    return std::to_string(sum).substr(0, 8);
}

// --- Digests -----------------------------------------------------------------------------------

struct DigestCase {
    std::string text;
    std::string md5;
};

// The RFC 1321 test suite.
const DigestCase kRfc1321[] = {
    {"", "d41d8cd98f00b204e9800998ecf8427e"},
    {"a", "0cc175b9c0f1b6a831c399e269772661"},
    {"abc", "900150983cd24fb0d6963f7d28e17f72"},
    {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "57edf4a22be3c955ac49da2e2107b67a"},
};

// One table drives the byte, text, server and file forms, so a difference between them shows up on
// the same input. The second argument of MD5Server picks lower case for true and upper case for
// false.
TEST(MD5UtilsDigest, EveryFormMatchesTheRfc1321Suite) {
    TempDir dir;
    for (const auto& c : kRfc1321) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MD5Utils::MD5ByteFile(BytesOf(c.text)), c.md5);
        EXPECT_EQ(MD5Utils::MD5(c.text), c.md5);
        EXPECT_EQ(MD5Utils::MD5Server(c.text, true), c.md5);
        EXPECT_EQ(MD5Utils::MD5Server(c.text, false), Upper(c.md5));

        WriteFile(dir / "f", BytesOf(c.text));
        // Starts at -1, so for the empty text the expected 0 proves that the size was really
        // written.
        std::int64_t size = -1;
        EXPECT_EQ(MD5Utils::MD5File(dir / "f", size), c.md5);
        EXPECT_EQ(size, static_cast<std::int64_t>(c.text.size()));
        EXPECT_EQ(MD5Utils::MD5File(dir / "f"), c.md5);
    }
}

TEST(MD5UtilsDigest, TextsAreDigestedAsUtf8) {
    // "中文" in UTF-8 is e4 b8 ad e6 96 87.
    EXPECT_EQ(MD5Utils::MD5("\xE4\xB8\xAD\xE6\x96\x87"), MD5Utils::MD5ByteFile(FromHex("e4b8ade69687")));
    // The explicit length keeps the zero byte in the view, and the digest must cover all three
    // bytes instead of ending at the zero.
    EXPECT_EQ(MD5Utils::MD5(std::string_view("a\0b", 3)), MD5Utils::MD5ByteFile(Bytes{'a', 0, 'b'}));
}

TEST(MD5UtilsDigest, FileSpanningSeveralChunksMatchesOpensslCli) {
    TempDir dir;
    // 1060921 bytes: two full pieces of 0x80000 and a shorter tail, so the digest state has to
    // carry over from one piece to the next.
    const Bytes data = RandomBytes(2 * 0x80000 + 12345, 7);
    WriteFile(dir / "big.bin", data);
    std::int64_t size = 0;
    const std::string digest = MD5Utils::MD5File(dir / "big.bin", size);
    EXPECT_EQ(size, static_cast<std::int64_t>(data.size()));
    EXPECT_EQ(digest, MD5Utils::MD5ByteFile(data));
    // Placed after the checks that need no outside tool, so those run even where openssl is
    // missing.
    if (!HaveOpenssl()) GTEST_SKIP() << "openssl command line not installed";
    const auto cli = RunCommand("openssl dgst -md5 -r " + Quote(dir / "big.bin"));
    ASSERT_TRUE(cli.has_value());
    // With -r the line begins with the digest, 32 hex digits, followed by the file name.
    EXPECT_EQ(cli->substr(0, 32), digest);
}

TEST(MD5UtilsDigest, MissingOrUnreadableFileRaisesFileError) {
    TempDir dir;
    std::int64_t size = 99;
    EXPECT_THROW(MD5Utils::MD5File(dir / "absent", size), std::filesystem::filesystem_error);
    EXPECT_EQ(size, 99) << "size must not be touched on failure";
    // A directory exists but cannot be read as a file; it raises the same error type as a missing
    // path.
    EXPECT_THROW(MD5Utils::MD5File(dir.Path()), std::filesystem::filesystem_error);
}

// --- The cipher on explicit keys -----------------------------------------------------------------

struct DesVector {
    const char* name;
    // This and the three fields below are hex. Key and iv are eight bytes each, and plain is a
    // whole number of eight-byte blocks, because the vectors are first run without padding.
    const char* key;
    const char* iv;
    const char* plain;
    const char* cipher;
};

const DesVector kDesVectors[] = {
    // FIPS 81, appendix B, the CBC example ("Now is the time for all ").
    {"FIPS 81 CBC", "0123456789abcdef", "1234567890abcdef",
     "4e6f77206973207468652074696d6520666f7220616c6c20", "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"},
    // SP 800-17 known answers: one block under a zero IV is the bare DES transform.
    {"variable plaintext 1", "0101010101010101", "0000000000000000", "8000000000000000", "95f8a5e5dd31d900"},
    {"variable plaintext 2", "0101010101010101", "0000000000000000", "4000000000000000", "dd7f121ca5015619"},
    {"variable key 1", "8001010101010101", "0000000000000000", "0000000000000000", "95a8d72813daa94d"},
    {"variable key 2", "4001010101010101", "0000000000000000", "0000000000000000", "0eec1487dd8c26d5"},
    {"textbook", "133457799bbcdff1", "0000000000000000", "0123456789abcdef", "85e813540f0ab405"},
};

TEST(DesCbc, KnownAnswerVectors) {
    for (const auto& v : kDesVectors) {
        SCOPED_TRACE(v.name);
        const Bytes plain = FromHex(v.plain);
        // The last argument turns padding off, so the output is as long as the input and can be
        // compared with the published ciphertext directly.
        const Bytes encrypted =
            DesCbcTransform(DesDirection::Encrypt, Block(v.key), Block(v.iv), plain, false);
        EXPECT_EQ(Hex(encrypted), v.cipher);
        EXPECT_EQ(DesCbcTransform(DesDirection::Decrypt, Block(v.key), Block(v.iv), encrypted, false), plain);
        // PKCS#7 only appends a block of eight 0x08 bytes to an aligned input.
        const Bytes padded = DesCbcTransform(DesDirection::Encrypt, Block(v.key), Block(v.iv), plain);
        ASSERT_EQ(padded.size(), plain.size() + 8);
        // In CBC a block depends on itself and the blocks before it, so the padding added at the
        // end leaves the earlier ciphertext unchanged.
        EXPECT_EQ(Hex(padded).substr(0, Hex(encrypted).size()), v.cipher);
        EXPECT_EQ(DesCbcTransform(DesDirection::Decrypt, Block(v.key), Block(v.iv), padded), plain);
    }
}

// The sum wraps like 32-bit arithmetic and its decimal text is cut to eight characters, a minus
// sign included. A text shorter than eight characters gives no key and raises invalid_argument.
TEST(DesCbc, KeyDerivationWrapsAndKeepsEightCharacters) {
    struct Case {
        std::int32_t key;
        std::int32_t constant;
        const char* text;  // nullptr: no key
    };
    const Case cases[] = {
        {0, 52837461, "52837461"},
        {1000, 52837461, "52838461"},
        {2000000000, 52837461, "20528374"},                // ten digits, cut to eight
        {INT32_MAX, 52837461, "-2094646"},                 // wraps to -2094646188
        {INT32_MAX - 52837461 + 1, 52837461, "-2147483"},  // wraps to exactly INT32_MIN
        {INT32_MIN, 10000000, "-2137483"},
        {-60000000, 52837461, "-7162539"},  // eight characters with the sign
        {-50000000, 52837461, nullptr},     // 2837461: seven
        {-52837461, 52837461, nullptr},     // 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        if (c.text == nullptr) {
            EXPECT_THROW(DeriveDesKey(c.key, c.constant), std::invalid_argument);
        } else {
            // The expected key is the ASCII codes of the characters, not the number they spell.
            EXPECT_EQ(DeriveDesKey(c.key, c.constant), Block(c.text, false));
        }
    }
}

// --- DES under the configured constant and IV ------------------------------------------------------

TEST(MD5UtilsDes, IvIsTheConfiguredBuildSetting) {
    // Despite its name, rgbKey holds the initialisation vector; the key comes from the integer
    // argument.
    EXPECT_EQ(MD5Utils::rgbKey, orn_build::kDesIv);
}

TEST(MD5UtilsDes, EncryptsWithTheDerivedKeyAndRoundTrips) {
    // Keys around the wrap point and ordinary ones; the expected key is computed here, not by the library.
    const std::int32_t keys[] = {0, 12345, INT32_MAX, INT32_MAX - orn_build::kDesKeyConstant + 1, -1};
    const Bytes plain = RandomBytes(1000, 3);
    for (const std::int32_t key : keys) {
        SCOPED_TRACE(key);
        const Bytes encrypted = MD5Utils::EncryptDES(plain, key);
        // 1000 is already a multiple of 8, so the padding adds a whole block of eight.
        EXPECT_EQ(encrypted.size(), 1008u);
        EXPECT_EQ(encrypted, DesCbcTransform(DesDirection::Encrypt, Block(ConfiguredKeyText(key), false),
                                             orn_build::kDesIv, plain));
        EXPECT_EQ(MD5Utils::DecryptDES(encrypted, key), plain);
    }
    // Checks the test's own helper at the wrap point, since the comparisons above depend on it.
    EXPECT_EQ(ConfiguredKeyText(INT32_MAX - orn_build::kDesKeyConstant + 1), "-2147483");
}

// Padding always adds at least one byte, so even empty input gives a block of eight. The text form
// then returns an empty string, which differs from the missing value it gives on failure.
TEST(MD5UtilsDes, EmptyInputIsOnePaddingBlock) {
    const Bytes encrypted = MD5Utils::EncryptDES(Bytes{}, 7);
    ASSERT_EQ(encrypted.size(), 8u);
    EXPECT_TRUE(MD5Utils::DecryptDES(encrypted, 7).empty());
    EXPECT_EQ(MD5Utils::DecryptDES(MD5Utils::EncryptDES("", 7), 7), std::optional<std::string>(""));
}

TEST(MD5UtilsDes, MatchesOpensslCliBothWays) {
    if (!HaveOpenssl()) GTEST_SKIP() << "openssl command line not installed";
    TempDir dir;
    const std::int32_t key = 424242;
    // 5003 bytes leave three in the last block, so this run has five padding bytes, unlike the
    // aligned sizes used elsewhere.
    const Bytes plain = RandomBytes(5000 + 3, 11);
    WriteFile(dir / "plain", plain);
    // OpenSSL 3 keeps single DES in its legacy provider, so both providers are named. The key goes
    // in as the hex of its eight characters.
    const std::string cli = "openssl enc -des-cbc -provider legacy -provider default -K " +
                            Hex(ConfiguredKeyText(key)) + " -iv " + Hex(orn_build::kDesIv);
    ASSERT_TRUE(
        RunCommand(cli + " -in " + Quote(dir / "plain") + " -out " + Quote(dir / "cli.enc")).has_value());
    EXPECT_EQ(MD5Utils::EncryptDES(plain, key), ReadFile(dir / "cli.enc"));

    // The other direction: openssl must be able to read what EncryptDES wrote, including its
    // padding.
    WriteFile(dir / "ours.enc", MD5Utils::EncryptDES(plain, key));
    ASSERT_TRUE(RunCommand(cli + " -d -in " + Quote(dir / "ours.enc") + " -out " + Quote(dir / "cli.dec"))
                    .has_value());
    EXPECT_EQ(ReadFile(dir / "cli.dec"), plain);
}

TEST(MD5UtilsDes, UndecryptableInputFailsInBothForms) {
    const std::int32_t key = 99;
    const DesBlock derived = DeriveDesKey(key, orn_build::kDesKeyConstant);
    // Encrypts a block without adding padding, so after decryption its last bytes are exactly
    // those given here. That makes it possible to build padding a normal encryption would not
    // produce.
    auto rawEncrypt = [&](const char* hex) {
        return DesCbcTransform(DesDirection::Encrypt, derived, orn_build::kDesIv, FromHex(hex), false);
    };
    // Sixteen bytes encrypt to 24, so the case cut by one byte has 23 and is no longer a whole
    // number of blocks.
    const Bytes valid = MD5Utils::EncryptDES(BytesOf("sixteen bytes!!!"), key);
    const struct {
        const char* name;
        Bytes cipher;
    } cases[] = {
        {"empty", {}},
        {"seven bytes", Bytes(7, 0x41)},
        {"nine bytes", Bytes(9, 0x41)},
        {"valid text cut by one byte", Bytes(valid.begin(), valid.end() - 1)},
        {"padding byte zero", rawEncrypt("4141414141414100")},
        {"padding byte above eight", rawEncrypt("4141414141414109")},
        {"padding bytes disagree", rawEncrypt("4141414141410303")},
        {"full padding block not uniform", rawEncrypt("0808080808080708")},
    };
    // Both forms get the same bytes: the byte form throws, and the text form, given them as
    // Base64, turns the failure into no value. In "4141414141410303", for instance, the last byte
    // asks for three padding bytes but the third from the end is 0x41.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(MD5Utils::DecryptDES(c.cipher, key), CryptographicError);
        EXPECT_EQ(MD5Utils::DecryptDES(Orn::detail::Base64Encode(c.cipher), key), std::nullopt);
    }
}

TEST(MD5UtilsDes, KeyWithoutEightCharactersIsAnArgumentError) {
    // The text "0" is one character long, too short for a key.
    const std::int32_t shortKey = -orn_build::kDesKeyConstant;  // the sum is 0
    EXPECT_THROW(MD5Utils::EncryptDES(Bytes{1, 2, 3}, shortKey), std::invalid_argument);
    // Eight bytes are a valid ciphertext length, so the exception comes from the key and not from
    // the data.
    EXPECT_THROW(MD5Utils::DecryptDES(Bytes(8, 0), shortKey), std::invalid_argument);
    EXPECT_THROW(MD5Utils::EncryptDES("text", shortKey), std::invalid_argument);
    // Text decryption gives no value for an unusable key too, while text encryption throws for the
    // same key.
    EXPECT_EQ(MD5Utils::DecryptDES(MD5Utils::EncryptDES("text", 1), shortKey), std::nullopt);
}

TEST(MD5UtilsDes, AnotherKeyNeverYieldsThePlaintext) {
    const Bytes plain = BytesOf("the hot-fix assembly, or something like it");
    const std::int32_t key = 5;
    const Bytes encrypted = MD5Utils::EncryptDES(plain, key);
    const std::int32_t others[] = {6, 7, 25, 205, 2000005, 1000005, -5, INT32_MAX, INT32_MIN + 100000000};
    int tried = 0;
    for (const std::int32_t other : others) {
        SCOPED_TRACE(other);
        // DES ignores the low bit of every key byte: keys whose texts differ only there are one key.
        DesBlock a = DeriveDesKey(key, orn_build::kDesKeyConstant),
                 b = DeriveDesKey(other, orn_build::kDesKeyConstant);
        // Clears the ignored bit on both sides before comparing. The characters '6' (0x36) and '7'
        // (0x37) both become 0x36, so key texts that differ in that way alone are skipped as the
        // same key.
        for (auto& x : a) x &= 0xFE;
        for (auto& x : b) x &= 0xFE;
        if (a == b) continue;
        ++tried;
        try {
            // A wrong key can end in valid padding by chance, so a result is allowed as long as it
            // is not the plaintext.
            EXPECT_NE(MD5Utils::DecryptDES(encrypted, other), plain);
        } catch (const CryptographicError&) {
            // The padding check is the usual outcome.
        }
    }
    // Makes sure that skipping equal keys did not leave the test with next to nothing to check.
    EXPECT_GE(tried, 5);
}

// --- Text forms ------------------------------------------------------------------------------------

TEST(Base64, Rfc4648VectorsAndRejections) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(Orn::detail::Base64Encode(BytesOf(plain)), encoded);
        EXPECT_EQ(Orn::detail::Base64Decode(encoded), BytesOf(plain));
    }
    // CR, LF and spaces are passed over while decoding, both inside the text and at its end.
    EXPECT_EQ(Orn::detail::Base64Decode("Zm9v\r\nYmFy \n"), BytesOf("foobar"));
    // These two bytes split into the six-bit values 62, 63 and 60, which exercises '+' and '/',
    // the characters that the URL-safe alphabet replaces.
    EXPECT_EQ(Orn::detail::Base64Encode(Bytes{0xFB, 0xFF}), "+/8=");
    // In turn: a length that is no multiple of four, a character outside the alphabet, data after
    // padding, three and four padding signs, a URL-safe character, and a second group after a
    // padded one.
    for (const char* bad : {"Zm9", "Zm9v!A==", "Zg=a", "Z===", "====", "Zm9-", "Zg==Zg=="}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(Orn::detail::Base64Decode(bad), std::invalid_argument);
    }
}

TEST(MD5UtilsDesText, RoundTripsUtf8AndEncodesTheByteForm) {
    const std::string text = "\xE7\x83\xAD\xE6\x9B\xB4\xE6\x96\xB0 hot update, 2024!";  // 热更新
    const std::string encoded = MD5Utils::EncryptDES(text, 77);
    // The encoder must not break long output into lines.
    EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
    // Ties the two forms together: the text form is the Base64 of what the byte form gives for the
    // UTF-8 bytes.
    EXPECT_EQ(Orn::detail::Base64Decode(encoded), MD5Utils::EncryptDES(BytesOf(text), 77));
    EXPECT_EQ(MD5Utils::DecryptDES(encoded, 77), text);
}

TEST(MD5UtilsDesText, NotBase64GivesNoText) {
    for (const char* bad : {"not base64!", "abc", "ab=c", "\xE4\xB8\xAD\xE6"}) {
        SCOPED_TRACE(bad);
        // Base64Decode throws on such texts, but here the caller gets no value instead of an
        // exception.
        EXPECT_EQ(MD5Utils::DecryptDES(std::string_view(bad), 1), std::nullopt);
    }
}

TEST(Utf8, IllFormedSequencesBecomeReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    // The number of replacements matters. A sequence that starts well and is cut short gives one
    // for the whole piece, so E2 82 becomes a single replacement. Where the second byte is not
    // allowed after the first, each byte is replaced on its own, so ED A0 80 becomes three.
    const std::pair<std::string, std::string> cases[] = {
        {"plain ascii", "plain ascii"},
        {"\xF0\x9F\x98\x80 \xE4\xB8\xAD",
         "\xF0\x9F\x98\x80 \xE4\xB8\xAD"},  // valid four- and three-byte forms
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\xC3\x28", r + "("},                // bad continuation
        {"\xE2\x82", r},                      // cut sequence: one replacement
        {"\xC0\xAF", r + r},                  // overlong
        {"\xE0\x80\xAF", r + r + r},          // overlong three-byte form
        {"\xF0\x8F\xBF\xBF", r + r + r + r},  // overlong four-byte form
        {"\xED\xA0\x80", r + r + r},          // surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xF0\x9F\x98", r},                  // cut four-byte sequence
        {"\xE4\xB8\xAD\xE6", "\xE4\xB8\xAD" + r},
    };
    for (const auto& [in, out] : cases) {
        // Shown as hex because the inputs are not printable text.
        SCOPED_TRACE(Hex(in));
        EXPECT_EQ(Orn::detail::Utf8Sanitize(BytesOf(in)), out);
    }
}

TEST(MD5UtilsDesText, InvalidUtf8PlaintextIsReplacedNotRejected) {
    // The byte 0xFF cannot occur in UTF-8. The three bytes come back as five, since the
    // replacement character takes three bytes itself.
    const Bytes encrypted = MD5Utils::EncryptDES(Bytes{'a', 0xFF, 'b'}, 3);
    EXPECT_EQ(MD5Utils::DecryptDES(Orn::detail::Base64Encode(encrypted), 3),
              std::optional<std::string>("a\xEF\xBF\xBD"
                                         "b"));
}

// --- Files -----------------------------------------------------------------------------------------

TEST(MD5UtilsDesFile, EncryptsAcrossChunksLikeTheByteForm) {
    TempDir dir;
    // No data, exactly one piece of 0x80000, and two pieces with five bytes left over: the places
    // where carrying the cipher state or adding the padding at the end could go wrong.
    for (const std::size_t size : {std::size_t{0}, std::size_t{0x80000}, std::size_t{2 * 0x80000 + 5}}) {
        SCOPED_TRACE(size);
        const Bytes plain = RandomBytes(size, 21);
        WriteFile(dir / "in", plain);
        MD5Utils::EncryptDESFile(dir / "in", dir / "out", 1234);
        const Bytes out = ReadFile(dir / "out");
        // Rounds down to whole blocks and adds one, which holds for aligned sizes too: 0 gives 8,
        // and 1048581 gives 1048584.
        EXPECT_EQ(out.size(), size / 8 * 8 + 8);
        EXPECT_EQ(out, MD5Utils::EncryptDES(plain, 1234));
        // Just "in" and "out" may be there.
        EXPECT_EQ(dir.EntryCount(), 2u) << "no temporary file may remain";
    }
}

TEST(MD5UtilsDesFile, ReplacesALongerOutputWithoutTrailingBytes) {
    TempDir dir;
    WriteFile(dir / "in", BytesOf("short"));
    WriteFile(dir / "out", RandomBytes(100000, 1));
    MD5Utils::EncryptDESFile(dir / "in", dir / "out", 8);
    // Five bytes encrypt to eight, so anything left of the 100000 old bytes would show up in this
    // comparison.
    EXPECT_EQ(ReadFile(dir / "out"), MD5Utils::EncryptDES(BytesOf("short"), 8));
}

TEST(MD5UtilsDesFile, EncryptsAFileInPlace) {
    TempDir dir;
    const Bytes plain = RandomBytes(0x80000 + 77, 5);
    WriteFile(dir / "f", plain);
    // Input and output are the same path, so the original must stay readable until all of it has
    // been encrypted. The size is over one piece, which means an early overwrite would spoil the
    // rest of the input.
    MD5Utils::EncryptDESFile(dir / "f", dir / "f", 8);
    EXPECT_EQ(MD5Utils::DecryptDES(ReadFile(dir / "f"), 8), plain);
}

TEST(MD5UtilsDesFile, FailuresLeaveTheOutputAsItWas) {
    TempDir dir;
    const Bytes old = BytesOf("previous content");
    WriteFile(dir / "in", BytesOf("data"));
    WriteFile(dir / "out", old);
    std::filesystem::create_directory(dir / "sub");

    // The first three failures are a missing input, an unusable key and a directory as input. The
    // single check after them shows that none touched the old output.
    EXPECT_THROW(MD5Utils::EncryptDESFile(dir / "absent", dir / "out", 8), std::filesystem::filesystem_error);
    EXPECT_THROW(MD5Utils::EncryptDESFile(dir / "in", dir / "out", -orn_build::kDesKeyConstant),
                 std::invalid_argument);
    EXPECT_THROW(MD5Utils::EncryptDESFile(dir / "sub", dir / "out", 8), std::filesystem::filesystem_error);
    EXPECT_EQ(ReadFile(dir / "out"), old);

    EXPECT_THROW(MD5Utils::EncryptDESFile(dir / "in", dir / "missing" / "out", 8),
                 std::filesystem::filesystem_error);
    // The output path is a directory here; it must neither be replaced nor gain a file inside.
    EXPECT_THROW(MD5Utils::EncryptDESFile(dir / "in", dir / "sub", 8), std::filesystem::filesystem_error);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "sub"));
    // The three are "in", "out" and "sub".
    EXPECT_EQ(dir.EntryCount(), 3u) << "no temporary file may remain";
}

}  // namespace

/*
 * Checks ZipUtils::Compress and Decompress against zlib itself, called directly and through
 * Python, so that a mistake shared by both directions cannot hide. The helpers build mixed
 * content, reference streams of a chosen level and a huge stream of zeros. Range errors surface as
 * std::out_of_range, bad streams as CompressionError, and output past the limit as
 * DecompressLimitError, which callers can also catch as CompressionError.
 */
#include "shell/update/codec/ZipUtils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <string>

#include "tests/shell/update/DigestTestSupport.h"

namespace {

using namespace Orn::test;
using Orn::CompressionError;
using Orn::DecompressLimitError;
using Orn::ZipUtils;

// Text, random bytes and zeros: the three kinds of content the configuration data mixes.
Bytes Mixed(std::size_t each) {
    Bytes bytes;
    std::string text;
    while (text.size() < each) text += "CREATE TABLE item (id INTEGER, name TEXT, price REAL); -- row ";
    // The text grows by whole phrases and can overshoot, so only its first `each` bytes are taken.
    // The three parts are equally long: Mixed(100000) returns 300000 bytes.
    bytes.insert(bytes.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(each));
    const Bytes random = RandomBytes(each, 9);
    bytes.insert(bytes.end(), random.begin(), random.end());
    bytes.insert(bytes.end(), each, 0);
    return bytes;
}

Bytes ZlibCompress(const Bytes& in, int level) {
    // compress2 reads `size` as the room available and overwrites it with the length produced.
    // compressBound gives the worst case, so the call cannot run out of space, and the resize
    // below trims the rest.
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), level), Z_OK);
    out.resize(size);
    return out;
}

TEST(ZipUtils, EmptyInput) {
    const Bytes empty = ZipUtils::Compress(Bytes{});
    EXPECT_EQ(Hex(empty), "78da030000000001");
    EXPECT_TRUE(ZipUtils::Decompress(empty).empty());
    EXPECT_TRUE(ZipUtils::Decompress(Bytes{}).empty());
    // A zero count is accepted here because the input itself is empty. The same count on a filled
    // buffer is a truncated stream, as OffsetAndCountSelectTheStream checks.
    EXPECT_TRUE(ZipUtils::Decompress(Bytes{}, 0, 0).empty());
}

TEST(ZipUtils, RoundTripsAtLevelNine) {
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"one byte", Bytes{42}},
        {"1023 random", RandomBytes(1023, 1)},
        {"1025 random", RandomBytes(1025, 2)},
        {"mixed", Mixed(100000)},
        {"8 MiB of zeros (output far above the presized length)", Bytes(8u << 20, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packed = ZipUtils::Compress(c.data);
        ASSERT_GE(packed.size(), 2u);
        // 0x78 0xDA is the zlib header for a 32 KiB window and strongest compression. Read as one
        // number it is 30938, or 31 * 998, and the format requires a multiple of 31.
        EXPECT_EQ(packed[0], 0x78);
        EXPECT_EQ(packed[1], 0xDA);
        EXPECT_EQ(ZipUtils::Decompress(packed), c.data);
        // zlib's own one-shot decoder accepts it too.
        Bytes inflated(c.data.size() + 1);
        // The spare byte lets a stream that decodes one byte too long show up as a difference in
        // the comparison, and keeps the buffer from being empty.
        uLongf size = static_cast<uLongf>(inflated.size());
        ASSERT_EQ(uncompress(inflated.data(), &size, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
        inflated.resize(size);
        EXPECT_EQ(inflated, c.data);
        // Level 9 of the library, byte for byte.
        EXPECT_EQ(packed, ZlibCompress(c.data, 9));
    }
}

TEST(ZipUtils, InflatesStreamsOfOtherLevels) {
    const Bytes data = Mixed(50000);
    // Level 0 stores the data uncompressed, and these levels carry other header bytes than level
    // 9, so the decoder must not insist on 0x78 0xDA.
    for (const int level : {0, 1, 6}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(ZipUtils::Decompress(ZlibCompress(data, level)), data);
    }
}

TEST(ZipUtils, AgreesWithPythonZlib) {
    if (!HavePython()) GTEST_SKIP() << "python3 with zlib not installed";
    TempDir dir;
    const Bytes data = Mixed(30000);
    WriteFile(dir / "plain", data);
    WriteFile(dir / "ours.z", ZipUtils::Compress(data));
    // Covers both directions in one run: Python inflates our stream and compares it with the plain
    // file, then writes its own level 9 stream for Decompress to read. A failed assert ends the
    // script with an error status.
    const std::string script =
        "import sys,zlib\n"
        "p=open(sys.argv[1],'rb').read()\n"
        "assert zlib.decompress(open(sys.argv[2],'rb').read())==p\n"
        "open(sys.argv[3],'wb').write(zlib.compress(p,9))\n";
    WriteFile(dir / "check.py", BytesOf(script));
    ASSERT_TRUE(RunCommand("python3 " + Quote(dir / "check.py") + " " + Quote(dir / "plain") + " " +
                           Quote(dir / "ours.z") + " " + Quote(dir / "py.z"))
                    .has_value());
    EXPECT_EQ(ZipUtils::Decompress(ReadFile(dir / "py.z")), data);
}

TEST(ZipUtils, OffsetAndCountSelectTheStream) {
    const Bytes data = Mixed(4000);
    const Bytes packed = ZipUtils::Compress(data);
    // 13 bytes before the stream and 29 after it (one allocation: GCC 12 at -O3 misreads growing
    // inserts as out of bounds).
    Bytes framed(13 + packed.size() + 29, 0xEE);
    std::copy(packed.begin(), packed.end(), framed.begin() + 13);
    EXPECT_EQ(ZipUtils::Decompress(framed, 13, packed.size()), data);
    // Bytes after the end of the stream are not read.
    EXPECT_EQ(ZipUtils::Decompress(framed, 13, framed.size() - 13), data);

    // The first offset lies one past the end of the buffer, and the second range overruns it by 13
    // bytes. In the third, 1 + SIZE_MAX wraps to 0, so a bounds check that adds offset and count
    // would let it through.
    EXPECT_THROW(ZipUtils::Decompress(framed, framed.size() + 1, 0), std::out_of_range);
    EXPECT_THROW(ZipUtils::Decompress(framed, 13, framed.size()), std::out_of_range);
    EXPECT_THROW(ZipUtils::Decompress(framed, 1, SIZE_MAX), std::out_of_range);
    EXPECT_THROW(ZipUtils::Decompress(framed, 0, 0), CompressionError) << "no bytes is a truncated stream";
}

TEST(ZipUtils, EveryTruncationFails) {
    const Bytes packed = ZipUtils::Compress(Mixed(3000));
    // Starts at 1 because an empty input is valid and yields no bytes. The longest prefix lacks
    // just the last checksum byte, so complete data with an incomplete trailer must fail too.
    for (std::size_t size = 1; size < packed.size(); ++size) {
        SCOPED_TRACE(size);
        EXPECT_THROW(
            ZipUtils::Decompress(Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(size))),
            CompressionError);
    }
}

TEST(ZipUtils, CorruptStreamsFail) {
    const Bytes data = Mixed(3000);
    const Bytes packed = ZipUtils::Compress(data);
    auto with = [&](std::size_t at, std::uint8_t xorMask) {
        // Each call damages a fresh copy, so one case never inherits the damage of another.
        Bytes bad = packed;
        bad[at] ^= xorMask;
        return bad;
    };
    Bytes gzip = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03,
                  0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    Bytes raw(packed.begin() + 2, packed.end() - 4);  // deflate data without the zlib wrapper
    // Each case should fail for its own reason. 0x78 0xBB, for example, is 30907 = 31 * 997 and
    // passes the header check, which leaves the dictionary flag as the cause.
    const struct {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"header method", with(0, 0x01)},
        {"header check bits", with(1, 0x01)},
        {"Adler-32 trailer", with(packed.size() - 1, 0x40)},
        {"gzip instead of zlib", gzip},
        {"raw deflate", raw},
        {"preset dictionary flag", Bytes{0x78, 0xBB, 0, 0, 0, 1, 0x03, 0x00}},
        {"garbage", BytesOf("this is not a zlib stream at all")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(ZipUtils::Decompress(c.stream), CompressionError);
    }
    // A flipped bit inside the deflate data is caught by the decoder or by the checksum, wherever it is.
    for (std::size_t at = 2; at + 4 < packed.size(); at += 7) {
        SCOPED_TRACE(at);
        EXPECT_THROW(ZipUtils::Decompress(with(at, 0x10)), CompressionError);
    }
}

// A zlib stream of `size` zero bytes, made in pieces so that the plain data never sits in memory.
Bytes ZerosStream(std::size_t size) {
    // The zeroed structure leaves the allocator pointers null, which makes zlib use its own
    // defaults.
    z_stream stream{};
    EXPECT_EQ(deflateInit(&stream, 1), Z_OK);
    const Bytes zeros(1 << 20, 0);
    Bytes out;
    std::uint8_t buffer[1 << 16];
    std::size_t left = size;
    int code = Z_OK;
    while (code != Z_STREAM_END) {
        const std::size_t piece = std::min(left, zeros.size());
        // The same block of zeros is offered again for every piece. The cast is needed because
        // next_in may be declared non-const; deflate only reads from it.
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = static_cast<uInt>(piece);
        left -= piece;
        // A completely filled buffer means more output may be waiting, so deflate is called again
        // before new input is set. Once left is 0, the loop goes on with Z_FINISH until the end
        // mark is written. A size of 2.5 MiB takes three pieces: 1, 1 and 0.5 MiB.
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            code = deflate(&stream, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0 || (left == 0 && code != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return out;
}

TEST(ZipUtils, TheOutputLimitAllowsExactlyItsSizeAndRefusesOneByteMore) {
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"empty stream", Bytes{}},
        {"one byte", Bytes{7}},
        {"1024 random (the first buffer)", RandomBytes(1024, 3)},
        {"mixed", Mixed(20000)},
        {"zeros far above the presized length", Bytes(3u << 20, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes packed = ZipUtils::Compress(c.data);
        // A limit equal to the plain size must succeed. For the empty stream that is a limit of 0.
        EXPECT_EQ(ZipUtils::Decompress(packed, 0, packed.size(), c.data.size()), c.data);
        // With no data, size() - 1 would wrap to the largest size_t and stand for no limit at all.
        if (c.data.empty()) continue;
        try {
            ZipUtils::Decompress(packed, 0, packed.size(), c.data.size() - 1);
            ADD_FAILURE() << "inflated past the limit";
        } catch (const DecompressLimitError& e) {
            EXPECT_EQ(e.Limit(), c.data.size() - 1);
            EXPECT_EQ(std::string(e.what()), "zlib stream inflates to more than " +
                                                 std::to_string(c.data.size() - 1) +
                                                 " bytes, the most allowed here");
        }
    }
}

// One byte more than the default limit allows, from a stream of about a megabyte; made once.
const Bytes& OverTheDefaultLimit() {
    // Built on first use and then shared by the two tests below, since compressing that many zeros
    // takes time.
    static const Bytes stream = ZerosStream(ZipUtils::kDefaultOutputLimit + 1);
    return stream;
}

TEST(ZipUtils, ASmallStreamThatInflatesHugelyStopsAtTheLimit) {
    const Bytes& bomb = OverTheDefaultLimit();
    // Makes sure the input really is small, under 2 MiB; otherwise the test would say nothing
    // about small streams that expand enormously.
    ASSERT_LT(bomb.size(), 2u << 20);
    EXPECT_THROW(ZipUtils::Decompress(bomb, 0, bomb.size(), 1u << 20), DecompressLimitError);
    // A limit error is a compression error, so callers that handle those handle it too.
    EXPECT_THROW(ZipUtils::Decompress(bomb, 0, bomb.size(), 1u << 20), CompressionError);
}

TEST(ZipUtils, TheFormsWithoutALimitUseTheDefaultOne) {
    const Bytes& over = OverTheDefaultLimit();
    // Both shorter forms are called, because each has to apply kDefaultOutputLimit by itself.
    EXPECT_THROW(ZipUtils::Decompress(over), DecompressLimitError);
    EXPECT_THROW(ZipUtils::Decompress(over, 0, over.size()), DecompressLimitError);
}

}  // namespace

// Audio clips: WAV and Ogg Vorbis report their length and format; headers that claim more than the
// file holds are refused with the source named.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/AudioClip.h"
#include "tests/support/engine/AudioFixture.h"

namespace engine {
namespace {

// The callback throws, so a clip must decode from its own bytes alone. The entry is called
// "Hit.wav" even when the bytes are Ogg, which means the format has to be recognised from the
// content. The cast gives null if the decoder returns another asset type.
std::shared_ptr<AudioClip> DecodeClip(const std::vector<std::uint8_t>& bytes) {
    const AssetSource source{
        "Hit", "audio/hit", "Hit.wav", bytes,
        [](std::string_view) -> std::vector<std::uint8_t> { throw std::runtime_error("no other entries"); }};
    return std::dynamic_pointer_cast<AudioClip>(AssetDecoders::Decode("AudioClip", source));
}

std::string DecodeError(const std::vector<std::uint8_t>& bytes) {
    try {
        DecodeClip(bytes);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(AudioClipTest, WavAndOggReportLengthAndFormat) {
    const auto wav = DecodeClip(test::MakeWav(2, 22050, 11025));
    EXPECT_EQ(wav->GetFormat(), AudioFormat::Wav);
    EXPECT_EQ(wav->GetChannels(), 2);
    EXPECT_EQ(wav->GetFrequency(), 22050);
    EXPECT_EQ(wav->GetSamples(), 11025u);
    // 11025 samples per channel at 22050 Hz last 0.5 seconds; the channel count does not enter
    // into it.
    EXPECT_DOUBLE_EQ(wav->GetLength(), 0.5);

    const auto ogg = DecodeClip(test::MakeOgg(1, 44100, 44100));
    EXPECT_EQ(ogg->GetFormat(), AudioFormat::OggVorbis);
    EXPECT_EQ(ogg->GetChannels(), 1);
    EXPECT_EQ(ogg->GetFrequency(), 44100);
    EXPECT_EQ(ogg->GetSamples(), 44100u);
    EXPECT_NEAR(ogg->GetLength(), 1.0, 1e-9);
    EXPECT_EQ(ToString(ogg->GetFormat()), "Ogg Vorbis");
}

TEST(AudioClipTest, FilesThatLieAboutTheirSizesAreRefused) {
    const std::vector<std::uint8_t> wav = test::MakeWav(1, 8000, 100);
    // Returns a copy of the valid WAV with four bytes overwritten in little-endian order, the byte
    // order of RIFF, so each case spoils one field.
    auto patched = [&](std::size_t at, std::uint32_t value) {
        std::vector<std::uint8_t> b = wav;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return b;
    };
    std::vector<std::uint8_t> truncatedOgg = test::MakeOgg(1, 22050, 22050);
    truncatedOgg.resize(truncatedOgg.size() * 2 / 3);
    std::vector<std::uint8_t> corruptOgg = test::MakeOgg(1, 22050, 22050);
    // XOR with a non-zero value changes every one of these 64 bytes, while the file's length and
    // its opening header stay intact.
    for (std::size_t i = corruptOgg.size() / 2; i < corruptOgg.size() / 2 + 64; ++i) corruptOgg[i] ^= 0x5a;
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string fragment;
    };
    // In this WAV the RIFF size is at byte 4, the "fmt " chunk size at 16, the sample rate at 24
    // and the data size at 40. The odd size 199 stays within the file but cuts the last sample in
    // two.
    const std::vector<Case> cases = {
        {std::vector<std::uint8_t>{'a', 'b', 'c'}, "neither a WAV (RIFF) nor an Ogg Vorbis file"},
        {patched(4, 1u << 30), "the RIFF header claims"},
        {patched(40, 1u << 30), "chunk \"data\" at byte 36 claims 1073741824 bytes"},
        {patched(40, 199), "ends inside a sample"},
        {patched(24, 0), "a sample rate of 0"},
        {patched(16, 1u << 20), "chunk \"fmt \" at byte 12 claims 1048576 bytes"},
        {[&] {
             // Keeps the first 36 bytes, which end just before the data chunk, and sets the RIFF
             // size to 36 - 8 = 28 so that the missing chunk is the only defect.
             std::vector<std::uint8_t> b(wav.begin(), wav.begin() + 36);
             b[4] = 28, b[5] = b[6] = b[7] = 0;
             return b;
         }(),
         "there is no data chunk"},
        {truncatedOgg, "audio/hit/Hit.wav: audio:"},
        {corruptOgg, "audio/hit/Hit.wav: audio:"},
        {std::vector<std::uint8_t>{'O', 'g', 'g', 'S', 0, 0}, "not an Ogg Vorbis stream"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fragment);
        const std::string error = DecodeError(c.bytes);
        EXPECT_TRUE(error.starts_with("audio/hit/Hit.wav: audio: ")) << error;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace engine

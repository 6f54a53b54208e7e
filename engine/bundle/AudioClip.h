#pragma once
// A sound as a bundle carries it: PCM WAV (8, 16, 24 or 32-bit integer, or 32-bit float) or Ogg
// Vorbis (decoded with libvorbisfile). Decoding checks the whole stream and measures it; the
// encoded bytes are kept for a player, the samples are not (nothing plays sound on this machine).
// A file whose headers claim more than it holds, or more than the limits below, is refused.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/Asset.h"

namespace engine {

struct AssetSource;

enum class AudioFormat { Wav, OggVorbis };

class AudioClip : public Asset {
public:
    static constexpr std::string_view kTypeName = "AudioClip";
    static constexpr std::size_t kMaxFileBytes = 64u << 20;
    static constexpr int kMaxChannels = 8;
    static constexpr int kMaxFrequency = 384000;
    static constexpr double kMaxSeconds = 3600;

    AudioClip(std::string name, AudioFormat format, int channels, int frequency, std::uint64_t samples,
              std::vector<std::uint8_t> encoded)
        : Asset(std::move(name)),
          format(format),
          channels(channels),
          frequency(frequency),
          samples(samples),
          encoded(std::move(encoded)) {}

    std::string_view GetTypeName() const override { return kTypeName; }
    AudioFormat GetFormat() const { return format; }
    int GetChannels() const { return channels; }
    int GetFrequency() const { return frequency; }        // samples per second per channel
    std::uint64_t GetSamples() const { return samples; }  // per channel
    double GetLength() const { return frequency > 0 ? double(samples) / frequency : 0.0; }  // seconds
    const std::vector<std::uint8_t>& GetEncoded() const { return encoded; }

    // Throws std::runtime_error naming the source.
    static std::shared_ptr<Asset> Decode(const AssetSource& source);

protected:
    void Release() override { std::vector<std::uint8_t>().swap(encoded); }

private:
    AudioFormat format;
    int channels;
    int frequency;
    std::uint64_t samples;
    std::vector<std::uint8_t> encoded;
};

std::string_view ToString(AudioFormat format);  // "WAV", "Ogg Vorbis"

}  // namespace engine

/*
 * Tells WAV from Ogg Vorbis by the first four bytes, checks and measures the sound, and gives an
 * AudioClip its own copy of the encoded bytes. The WAV path walks the chunks and computes the
 * length from the data chunk's size. The Ogg path lets libvorbisfile read from memory through
 * callbacks and decodes the stream to its end to count samples. Both apply the limits in
 * CheckShape, and a refusal throws through Fail with the source's label.
 */
#include "engine/bundle/AudioClip.h"

#include <vorbis/vorbisfile.h>

#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/bundle/AssetDecoders.h"

namespace engine {

std::string_view ToString(AudioFormat format) {
    return format == AudioFormat::Wav ? "WAV" : "Ogg Vorbis";
}

namespace {

[[noreturn]] void Fail(const AssetSource& source, std::string_view reason) {
    throw std::runtime_error(fmt::format("{}: audio: {}", source.Label(), reason));
}

// Little-endian whatever the host's order: 24 08 00 00 gives 0x0824, or 2084. The caller has to
// make sure four bytes are there.
std::uint32_t U32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Samples are counted per channel, so 48000 Hz allows up to 172800000 of them. Frequency is
// checked before it is used as the divisor.
void CheckShape(const AssetSource& source, int channels, long frequency, std::uint64_t samples) {
    if (channels < 1 || channels > AudioClip::kMaxChannels)
        Fail(source, fmt::format("{} channels (1 to {} are allowed)", channels, AudioClip::kMaxChannels));
    if (frequency < 1 || frequency > AudioClip::kMaxFrequency)
        Fail(source,
             fmt::format("a sample rate of {} (1 to {} are allowed)", frequency, AudioClip::kMaxFrequency));
    if (double(samples) / double(frequency) > AudioClip::kMaxSeconds)
        Fail(source, fmt::format("{} samples at {} Hz is longer than {} s", samples, frequency,
                                 AudioClip::kMaxSeconds));
}

// A chunk's four-letter id for messages; bytes that are not printable show as "?".
std::string ChunkId(const std::uint8_t* p) {
    std::string id;
    for (int i = 0; i < 4; ++i) id += p[i] >= 0x20 && p[i] < 0x7f ? static_cast<char>(p[i]) : '?';
    return id;
}

std::shared_ptr<Asset> DecodeWav(const AssetSource& source) {
    const auto& b = source.bytes;
    if (b.size() < 12 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) Fail(source, "not a RIFF WAVE file");
    // The RIFF size leaves out the first 8 bytes of the file. A smaller claim is accepted, since
    // the walk below goes by the real size.
    if (U32(b.data() + 4) > b.size() - 8)
        Fail(source, fmt::format("the RIFF header claims {} bytes, the file has {}", U32(b.data() + 4),
                                 b.size() - 8));
    int channels = 0, bits = 0, format = 0;
    long frequency = 0;
    std::uint32_t blockAlign = 0;
    bool haveFormat = false;
    std::size_t at = 12;
    while (at + 8 <= b.size()) {
        const std::uint8_t* chunk = b.data() + at;
        const std::uint32_t size = U32(chunk + 4);
        // The loop condition keeps this subtraction from wrapping. Once it passes, the chunk's
        // whole body lies inside the file, so the field reads below need only check the chunk's
        // size.
        if (size > b.size() - at - 8)
            Fail(source, fmt::format("chunk \"{}\" at byte {} claims {} bytes, {} are left", ChunkId(chunk),
                                     at, size, b.size() - at - 8));
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The last field read, at chunk + 22, ends exactly 16 bytes into the body.
            if (size < 16) Fail(source, "the fmt chunk is too short");
            format = U16(chunk + 8);
            channels = U16(chunk + 10);
            frequency = static_cast<long>(U32(chunk + 12));
            blockAlign = U16(chunk + 20);
            bits = U16(chunk + 22);
            if (format == 0xFFFE && size >= 40)
                format = U16(chunk + 32);  // extensible: the sub-format's code
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) Fail(source, "the data chunk comes before the fmt chunk");
            const bool pcm = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
            const bool floats = format == 3 && bits == 32;
            if (!pcm && !floats)
                Fail(source, fmt::format("format {} with {} bits is not PCM or 32-bit float", format, bits));
            // One block holds one sample of every channel: 2 channels of 16 bits make 4 bytes.
            // Passing this also means blockAlign is not zero for the remainder and division below.
            if (channels < 1 || blockAlign != std::uint32_t(channels) * std::uint32_t(bits / 8))
                Fail(source, fmt::format("a block of {} bytes does not fit {} channels of {} bits",
                                         blockAlign, channels, bits));
            if (size % blockAlign != 0)
                Fail(source, fmt::format("the data ({} bytes) ends inside a sample", size));
            // For example, 176400 bytes in blocks of 4 are 44100 samples.
            const std::uint64_t samples = size / blockAlign;
            CheckShape(source, channels, frequency, samples);
            // The first data chunk ends the walk; whatever follows it is not examined.
            return std::make_shared<AudioClip>(std::string(source.name), AudioFormat::Wav, channels,
                                               static_cast<int>(frequency), samples, b);
        }
        // A chunk of 5 bytes advances by 8 + 5 + 1 = 14. The padding may put the position past the
        // end, which simply ends the loop.
        at += 8 + size + (size & 1);  // chunks are padded to even sizes
    }
    Fail(source, haveFormat ? "there is no data chunk" : "there is no fmt chunk");
}

// The read position over bytes that the source owns. It never passes their end, which Read's
// subtraction relies on.
struct Memory {
    const std::vector<std::uint8_t>* bytes;
    std::size_t at = 0;
};

// Follows fread: it copies what is left when less than asked for, and returns whole items, so 0
// means the end.
std::size_t Read(void* out, std::size_t size, std::size_t count, void* user) {
    auto& m = *static_cast<Memory*>(user);
    const std::size_t want = size * count, left = m.bytes->size() - m.at, n = want < left ? want : left;
    std::memcpy(out, m.bytes->data() + m.at, n);
    m.at += n;
    return size ? n / size : 0;
}

int Seek(void* user, ogg_int64_t offset, int whence) {
    auto& m = *static_cast<Memory*>(user);
    const ogg_int64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? ogg_int64_t(m.at)
                                                  : ogg_int64_t(m.bytes->size());
    const ogg_int64_t to = base + offset;
    // A refused seek leaves the position alone. The end itself is allowed, as libvorbisfile seeks
    // there to find the length.
    if (to < 0 || to > ogg_int64_t(m.bytes->size())) return -1;
    m.at = static_cast<std::size_t>(to);
    return 0;
}

long Tell(void* user) {
    return static_cast<long>(static_cast<Memory*>(user)->at);
}

std::shared_ptr<Asset> DecodeOgg(const AssetSource& source) {
    Memory memory{&source.bytes};
    OggVorbis_File file;
    // No close callback, because the bytes stay with the source.
    const ov_callbacks callbacks{&Read, &Seek, nullptr, &Tell};
    if (ov_open_callbacks(&memory, &file, nullptr, 0, callbacks) != 0)
        Fail(source, "not an Ogg Vorbis stream");
    // Set up only after a successful open, so that ov_clear runs on every way out, including the
    // throws from Fail.
    struct Closer {
        OggVorbis_File* f;
        ~Closer() { ov_clear(f); }
    } closer{&file};
    const vorbis_info* info = ov_info(&file, -1);
    if (!info) Fail(source, "the stream has no Vorbis header");
    const int channels = info->channels;
    const long frequency = info->rate;
    const ogg_int64_t claimed = ov_pcm_total(&file, -1);
    if (claimed < 0) Fail(source, "the stream's length cannot be read");
    // Checked on the claim first, so that an overlong stream is refused before any decoding.
    CheckShape(source, channels, frequency, static_cast<std::uint64_t>(claimed));
    // The length in the pages is a claim: decode everything and count what is really there.
    std::uint64_t decoded = 0;
    char buffer[16384];
    int section = 0;
    while (true) {
        // Asks for little-endian, 16-bit, signed samples; n is a byte count. A gap in the data
        // also comes back negative and counts as damage.
        const long n = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section);
        if (n == 0) break;
        if (n < 0) Fail(source, fmt::format("the stream is damaged after {} samples (error {})", decoded, n));
        // Each link of a chained stream has its own header, so the one ov_read just reported is
        // compared with the first.
        const vorbis_info* now = ov_info(&file, section);
        if (!now || now->channels != channels || now->rate != frequency)
            Fail(source, "a chained stream changes its channels or sample rate");
        // With 2 channels, 4096 bytes are 1024 samples per channel.
        decoded += static_cast<std::uint64_t>(n) / (2u * static_cast<unsigned>(channels));
        // Tested inside the loop, so that decoding stops at the first excess.
        if (decoded > static_cast<std::uint64_t>(claimed))
            Fail(source, fmt::format("the stream holds more than the {} samples it claims", claimed));
    }
    if (decoded != static_cast<std::uint64_t>(claimed))
        Fail(source, fmt::format("the stream claims {} samples and holds {}", claimed, decoded));
    return std::make_shared<AudioClip>(std::string(source.name), AudioFormat::OggVorbis, channels,
                                       static_cast<int>(frequency), decoded, source.bytes);
}

}  // namespace

std::shared_ptr<Asset> AudioClip::Decode(const AssetSource& source) {
    // The size limit comes before any parsing, and the length tests below keep memcmp inside short
    // or empty input.
    if (source.bytes.size() > kMaxFileBytes)
        Fail(source, fmt::format("the file has {} bytes, more than {}", source.bytes.size(), kMaxFileBytes));
    if (source.bytes.size() >= 4 && std::memcmp(source.bytes.data(), "RIFF", 4) == 0)
        return DecodeWav(source);
    if (source.bytes.size() >= 4 && std::memcmp(source.bytes.data(), "OggS", 4) == 0)
        return DecodeOgg(source);
    Fail(source, "neither a WAV (RIFF) nor an Ogg Vorbis file");
}

}  // namespace engine

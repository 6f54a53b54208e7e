// The audio clip decoder (WAV and Ogg Vorbis) on raw bytes.
#include <stdexcept>
#include <vector>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/AudioClip.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    // A clip is decoded from its own bytes alone, so any request for another entry is answered
    // with an exception, which counts as an ordinary decoding failure.
    const engine::AssetSource source{
        "Clip", "fuzz", "clip.wav", bytes,
        [](std::string_view) -> std::vector<std::uint8_t> { throw std::runtime_error("no such entry"); }};
    try {
        // The cast gives null for an asset of another type, so the check below covers both a
        // missing and a wrong result.
        const auto clip =
            std::dynamic_pointer_cast<engine::AudioClip>(engine::AssetDecoders::Decode("AudioClip", source));
        ORN_FUZZ_CHECK(clip != nullptr);
        ORN_FUZZ_CHECK(clip->GetChannels() >= 1 && clip->GetChannels() <= engine::AudioClip::kMaxChannels);
        ORN_FUZZ_CHECK(clip->GetLength() <= engine::AudioClip::kMaxSeconds);
    } catch (const std::exception&) {
    }
    return 0;
}

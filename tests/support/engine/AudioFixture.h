/*
 * Makes short sine tones as complete sound files in memory. The WAV path writes its header field
 * by field through the little-endian helpers and then the samples. The Ogg path runs the tone
 * through the Vorbis encoder, packs the resulting packets into Ogg pages and appends those to the
 * result.
 */
#pragma once
// Small sound files written in code for tests: 16-bit PCM WAV, and Ogg Vorbis encoded with
// libvorbisenc (link PkgConfig::ORN_TEST_VORBISENC).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

namespace engine::test {

// Lowest byte first, as RIFF files want it: 0x0000012C becomes 2C 01 00 00.
inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A sine of `frames` samples per channel.
inline std::vector<std::uint8_t> MakeWav(int channels, int rate, std::uint32_t frames) {
    std::vector<std::uint8_t> out;
    // Two bytes per sample: 100 frames in 2 channels are 400 bytes.
    const std::uint32_t data = frames * std::uint32_t(channels) * 2;
    for (char c : std::string("RIFF")) out.push_back(static_cast<std::uint8_t>(c));
    // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36. With 400 data bytes it is 436, in a file of 444.
    PutU32(out, 36 + data);
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
    // A format chunk of 16 bytes, followed by format 1, which is plain PCM.
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, static_cast<std::uint16_t>(channels));
    PutU32(out, static_cast<std::uint32_t>(rate));
    // Bytes per second, then bytes per frame: 44100 Hz in stereo gives 176400 and 4.
    PutU32(out, static_cast<std::uint32_t>(rate * channels * 2));
    PutU16(out, static_cast<std::uint16_t>(channels * 2));
    PutU16(out, 16);
    for (char c : std::string("data")) out.push_back(static_cast<std::uint8_t>(c));
    PutU32(out, data);
    for (std::uint32_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            PutU16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(i * 0.05))));
    return out;
}

inline std::vector<std::uint8_t> MakeOgg(int channels, int rate, int frames) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.3f) != 0)
        throw std::runtime_error("vorbis_encode_init_vbr");
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    std::vector<std::uint8_t> out;
    // Moves finished pages to the output. Without `all`, a page comes out only once enough data
    // has gathered; with it, whatever is left is forced into a page.
    auto flush = [&](bool all) {
        ogg_page page;
        while (all ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
            out.insert(out.end(), page.header, page.header + page.header_len);
            out.insert(out.end(), page.body, page.body + page.body_len);
        }
    };
    ogg_packet header, comments, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comments, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comments);
    ogg_stream_packetin(&os, &code);
    // Vorbis audio must start on a new page, so the three header packets are flushed out first.
    flush(true);
    int written = 0;
    while (true) {
        // Feeds at most 1024 frames a turn: 2500 frames go in as 1024, 1024 and 452, and the
        // fourth turn has none left.
        const int n = std::min(1024, frames - written);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) buffer[c][i] = 0.3f * std::sin((written + i) * 0.05f);
            vorbis_analysis_wrote(&vd, n);
            written += n;
        } else {
            // Zero samples tell the encoder that the input is over, so that it can finish its last
            // blocks.
            vorbis_analysis_wrote(&vd, 0);
        }
        bool ended = false;
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                flush(false);
                ended = ended || packet.e_o_s;
            }
        }
        // Leaving only here lets the loop above collect the packets that the end signal released.
        if (n <= 0) break;
    }
    flush(true);
    // The info goes last because the encoder state was set up from it.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace engine::test

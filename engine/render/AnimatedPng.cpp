/*
 * Encodes equally sized RGBA pictures as one looping PNG, assembling the chunks by hand and
 * leaving compression and checksums to zlib. Integers are appended to strings by PutU32 and
 * PutU16, Deflate turns a picture into compressed scan lines, and Chunk frames a payload and sends
 * it to the file. WriteAnimatedPng validates its arguments before it touches the disk, then emits
 * the chunks strictly in stream order. Shrink stands apart from the encoder: it averages blocks of
 * pixels into a smaller picture.
 */
#include "engine/render/AnimatedPng.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include <zlib.h>

namespace engine::render {

namespace {

// Most significant byte first, the order PNG uses; each cast keeps the low eight bits of the
// shifted value, so 0x01020304 is appended as 01 02 03 04.
void PutU32(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v >> 24));
    out.push_back(static_cast<char>(v >> 16));
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

void PutU16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v >> 8));
    out.push_back(static_cast<char>(v));
}

// The stored length counts the data alone, while the checksum runs over the type and the data.
// Taking the type as an array of five chars makes a literal that is not four letters long a
// compile error.
void Chunk(std::ofstream& file, const char (&type)[5], const std::string& data) {
    std::string head;
    PutU32(head, static_cast<std::uint32_t>(data.size()));
    head.append(type, 4);
    uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
    std::string tail;
    PutU32(tail, static_cast<std::uint32_t>(crc));
    file << head << data << tail;
}

// The picture as filtered scan lines (filter "none": flat-shaded pictures compress well without
// one), deflated.
std::string Deflate(const Picture& p) {
    std::string raw;
    raw.reserve(static_cast<std::size_t>(p.height) * (static_cast<std::size_t>(p.width) * 3 + 1));
    for (int y = 0; y < p.height; ++y) {
        // The filter byte that starts each row; it is the + 1 in the reserved size.
        raw.push_back('\0');
        for (int x = 0; x < p.width; ++x) {
            const glm::u8vec4 c = p.At(x, y);
            // Opaque frames: a see-through pixel is shown over black, as a screen would.
            raw.push_back(static_cast<char>(c.r * c.a / 255));
            // Integer division rounds down: green 200 at alpha 128 gives 25600 / 255 = 100.
            raw.push_back(static_cast<char>(c.g * c.a / 255));
            raw.push_back(static_cast<char>(c.b * c.a / 255));
        }
    }
    // `size` goes in as the capacity, the worst case for this input, and comes back as the length
    // really used, which is why the string is cut afterwards.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("cannot compress a frame of the animation");
    out.resize(size);
    return out;
}

}  // namespace

Picture Shrink(const Picture& picture, int factor) {
    if (factor < 1) throw std::invalid_argument("Shrink: the factor must be at least 1");
    Picture out;
    // A factor larger than a side gives 0 here, and then no pixel is written.
    out.width = picture.width / factor;
    out.height = picture.height / factor;
    out.rgba.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    const int n = factor * factor;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            std::array<int, 4> sum{};
            for (int dy = 0; dy < factor; ++dy)
                for (int dx = 0; dx < factor; ++dx) {
                    const glm::u8vec4 c = picture.At(x * factor + dx, y * factor + dy);
                    for (int k = 0; k < 4; ++k) sum[k] += c[k];
                }
            std::uint8_t* o = &out.rgba[(static_cast<std::size_t>(y) * out.width + x) * 4];
            // Adding n / 2 rounds to the nearest value: with factor 2 a sum of 6 gives (6 + 2) / 4
            // = 2.
            for (int k = 0; k < 4; ++k) o[k] = static_cast<std::uint8_t>((sum[k] + n / 2) / n);
        }
    return out;
}

void WriteAnimatedPng(const std::vector<Picture>& frames, int delayMilliseconds,
                      const std::filesystem::path& path) {
    if (frames.empty()) throw std::invalid_argument("an animation needs at least one picture");
    const int width = frames[0].width, height = frames[0].height;
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("an animation needs pictures of a positive size");
    for (const Picture& f : frames)
        if (f.width != width || f.height != height)
            throw std::invalid_argument("the pictures of an animation must all have the same size");
    if (delayMilliseconds < 1 || delayMilliseconds > 65535)
        throw std::invalid_argument("an animation's delay must be 1 to 65535 ms");

    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error("cannot write the animation " + path.string());
    file << std::string("\x89PNG\r\n\x1a\n", 8);

    std::string header;
    PutU32(header, static_cast<std::uint32_t>(width));
    PutU32(header, static_cast<std::uint32_t>(height));
    // The length is passed because the literal contains zero bytes; without it the string would
    // end after two characters.
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    Chunk(file, "IHDR", header);

    std::string control;
    PutU32(control, static_cast<std::uint32_t>(frames.size()));
    PutU32(control, 0);  // loop for ever
    Chunk(file, "acTL", control);

    // fcTL and fdAT chunks draw on one shared counter, and IDAT carries no number. Three pictures
    // give fcTL 0, IDAT, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
    std::uint32_t sequence = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        std::string fc;
        PutU32(fc, sequence++);
        PutU32(fc, static_cast<std::uint32_t>(width));
        PutU32(fc, static_cast<std::uint32_t>(height));
        PutU32(fc, 0);  // x offset
        PutU32(fc, 0);  // y offset
        PutU16(fc, static_cast<std::uint16_t>(delayMilliseconds));
        // The delay is a fraction of a second; the denominator 1000 makes the numerator
        // milliseconds, so 40 means 40/1000 s.
        PutU16(fc, 1000);
        fc.push_back('\0');  // dispose: none
        fc.push_back('\0');  // blend: source
        Chunk(file, "fcTL", fc);
        const std::string data = Deflate(frames[i]);
        if (i == 0) {
            Chunk(file, "IDAT", data);
        } else {
            std::string fd;
            PutU32(fd, sequence++);
            fd += data;
            Chunk(file, "fdAT", fd);
        }
    }
    Chunk(file, "IEND", "");
    // A failed write leaves the stream in its error state, so this one test after flushing also
    // reports failures of the chunks before it.
    if (!file.flush()) throw std::runtime_error("cannot write the animation " + path.string());
}

}  // namespace engine::render

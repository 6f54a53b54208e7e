#include "shell/update/codec/ZipUtils.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace Orn {
namespace {

// zlib counts in uInt; anything larger is fed and drained in pieces.
constexpr std::size_t kMaxPiece = UINT_MAX;

// Deflate output goes straight into one growing buffer, presized to the input length. It is raw
// memory on purpose: pages are only touched as zlib fills them, and realloc can move a large block
// without copying, where a vector would zero its whole capacity on every growth. The result is
// copied out once at its exact size; its size is at most a bound of the input's, so that copy is
// small next to the input the caller already holds.
class Output {
public:
    explicit Output(std::size_t capacity) : capacity(std::max<std::size_t>(capacity, 64)) {
        bytes.reset(static_cast<std::uint8_t*>(std::malloc(this->capacity)));
        if (!bytes) throw std::bad_alloc();
    }

    void Offer(z_stream& stream) {
        if (used == capacity) {
            void* grown = std::realloc(bytes.get(), capacity * 2);
            if (grown == nullptr) throw std::bad_alloc();
            bytes.release();
            bytes.reset(static_cast<std::uint8_t*>(grown));
            capacity *= 2;
        }
        stream.next_out = bytes.get() + used;
        stream.avail_out = static_cast<uInt>(std::min(capacity - used, kMaxPiece));
        offered = stream.avail_out;
    }
    void Take(const z_stream& stream) { used += offered - stream.avail_out; }
    std::vector<std::uint8_t> Result() const {
        return std::vector<std::uint8_t>(bytes.get(), bytes.get() + used);
    }

private:
    struct Free {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, Free> bytes;
    std::size_t capacity;
    std::size_t used = 0;
    std::size_t offered = 0;
};

// Inflate output grows inside the vector that is returned, so the result is never copied once more
// at the end. The vector first reserves all the output the stream can possibly have: no more than
// the caller's limit, and no more than deflate's densest coding allows for the input (about 1032
// bytes out per byte in). That is address space only; pages are taken as the output reaches them, so
// the memory used is the output itself and growth never moves it. Past kMaxReservation, or when the
// system refuses a large reservation, growth falls back to doubling.
class LimitedOutput {
public:
    static constexpr std::size_t kMaxInflateRatio = 1032;
    static constexpr std::size_t kMaxReservation = std::size_t{1} << 30;
    static constexpr std::size_t kStep = std::size_t{4} << 20;

    LimitedOutput(std::size_t input, std::size_t limit) : limit(limit) {
        const std::size_t densest = input > (kMaxReservation - 1024) / kMaxInflateRatio
                                        ? kMaxReservation
                                        : input * kMaxInflateRatio + 1024;
        for (std::size_t reserve = std::min({limit, densest, kMaxReservation});; reserve /= 2) {
            try {
                bytes.reserve(reserve);
                break;
            } catch (const std::bad_alloc&) {
                if (reserve <= input) throw;
            }
        }
        bytes.resize(std::min(std::max<std::size_t>(input, 1024), limit));
    }
    bool Full() const { return used == bytes.size(); }
    bool AtLimit() const { return Full() && bytes.size() == limit; }
    void Offer(z_stream& stream) {
        if (Full()) {
            // Inside the reservation growth moves nothing, so it goes in steps of at most kStep: the
            // zeroed part ahead of the output, which takes pages too, stays small. Beyond it, doubling.
            const std::size_t size = bytes.size();
            std::size_t next =
                size < bytes.capacity() ? std::min(size + std::min(size, kStep), bytes.capacity()) : size * 2;
            bytes.resize(std::min(next, limit));
        }
        stream.next_out = bytes.data() + used;
        stream.avail_out = static_cast<uInt>(std::min(bytes.size() - used, kMaxPiece));
        offered = stream.avail_out;
    }
    void Take(const z_stream& stream) { used += offered - stream.avail_out; }
    std::vector<std::uint8_t> Result() && {
        bytes.resize(used);  // shrinking never reallocates
        return std::move(bytes);
    }

private:
    std::vector<std::uint8_t> bytes;
    std::size_t limit;
    std::size_t used = 0;
    std::size_t offered = 0;
};

class Input {
public:
    explicit Input(std::span<const std::uint8_t> bytes) : rest(bytes) {}
    // Returns whether this was the last piece.
    bool Offer(z_stream& stream) {
        if (stream.avail_in == 0 && !rest.empty()) {
            const std::size_t piece = std::min(rest.size(), kMaxPiece);
            stream.next_in = const_cast<Bytef*>(rest.data());
            stream.avail_in = static_cast<uInt>(piece);
            rest = rest.subspan(piece);
        }
        return rest.empty();
    }
    bool Exhausted(const z_stream& stream) const { return rest.empty() && stream.avail_in == 0; }

private:
    std::span<const std::uint8_t> rest;
};

struct Deflater {
    z_stream stream{};
    Deflater() {
        // Level 9, 32 KiB window, zlib wrapper: the header is 0x78 0xDA.
        if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&stream); }
};

struct Inflater {
    z_stream stream{};
    Inflater() {
        // Window bits 15 without +16/+32: only the zlib wrapper, whose Adler-32 trailer inflate checks.
        if (inflateInit2(&stream, 15) != Z_OK) throw std::bad_alloc();
    }
    ~Inflater() { inflateEnd(&stream); }
};

[[noreturn]] void ThrowInflateError(int code, const z_stream& stream) {
    if (code == Z_MEM_ERROR) throw std::bad_alloc();
    std::string message = "zlib stream cannot be inflated";
    if (code == Z_NEED_DICT)
        message += ": it needs a preset dictionary";
    else if (stream.msg != nullptr)
        message += std::string(": ") + stream.msg;
    throw CompressionError(message);
}

}  // namespace

std::vector<std::uint8_t> ZipUtils::Compress(std::span<const std::uint8_t> content) {
    Deflater deflater;
    z_stream& stream = deflater.stream;
    Input input(content);
    Output output(content.size());
    for (;;) {
        const bool last = input.Offer(stream);
        output.Offer(stream);
        const int code = deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
        output.Take(stream);
        if (code == Z_STREAM_END) break;
        // Z_BUF_ERROR only says no progress was possible with the space given; more is offered next round.
        if (code != Z_OK && code != Z_BUF_ERROR) throw CompressionError("zlib deflate failed");
    }
    return output.Result();
}

std::vector<std::uint8_t> ZipUtils::Decompress(std::span<const std::uint8_t> content) {
    return Decompress(content, 0, content.size(), kDefaultOutputLimit);
}

std::vector<std::uint8_t> ZipUtils::Decompress(std::span<const std::uint8_t> content, std::size_t offset,
                                               std::size_t count) {
    return Decompress(content, offset, count, kDefaultOutputLimit);
}

std::vector<std::uint8_t> ZipUtils::Decompress(std::span<const std::uint8_t> content, std::size_t offset,
                                               std::size_t count, std::size_t outputLimit) {
    if (content.empty()) return {};
    if (offset > content.size() || count > content.size() - offset)
        throw std::out_of_range("Decompress: offset and count lie outside the content");
    Inflater inflater;
    z_stream& stream = inflater.stream;
    Input input(content.subspan(offset, count));
    LimitedOutput output(count, outputLimit);
    for (;;) {
        input.Offer(stream);
        int code;
        if (output.AtLimit()) {
            // The buffer holds all that is allowed: one more byte of output means the stream is over
            // the limit, none and the end of the stream means it fits exactly.
            std::uint8_t probe;
            stream.next_out = &probe;
            stream.avail_out = 1;
            code = inflate(&stream, Z_NO_FLUSH);
            if (stream.avail_out == 0) throw DecompressLimitError(outputLimit);
        } else {
            output.Offer(stream);
            code = inflate(&stream, Z_NO_FLUSH);
            output.Take(stream);
        }
        if (code == Z_STREAM_END) break;
        if (code == Z_OK) continue;
        if (code == Z_BUF_ERROR) {
            // Room was left and every byte was given, yet the stream has not ended: it is cut short.
            // Failing here is what keeps a truncated stream from waiting for input that never comes.
            if (stream.avail_out != 0 && input.Exhausted(stream))
                throw CompressionError("zlib stream is truncated: the input ends before the stream");
            continue;
        }
        ThrowInflateError(code, stream);
    }
    return std::move(output).Result();
}

DecompressLimitError::DecompressLimitError(std::size_t limit)
    : CompressionError("zlib stream inflates to more than " + std::to_string(limit) +
                       " bytes, the most allowed here"),
      limit(limit) {}

}  // namespace Orn

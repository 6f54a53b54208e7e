#pragma once
// The one byte range of an HTTP "Range" request header, read against the size of the content it
// asks for: what a server of static files answers (200 with everything, 206 with the range and
// its Content-Range, or 416). Only single ranges are served; a list of ranges is answered whole,
// which a client must accept. Stateless; any thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

struct ByteRangeAnswer {
    enum class Kind { Whole, Partial, Unsatisfiable };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0;   // Partial: first byte served
    std::uint64_t length = 0;  // Partial: bytes served; Whole: the size
    // The Content-Range value to send with a Partial ("bytes 10-99/100") or Unsatisfiable
    // ("bytes */100") answer; empty for Whole.
    std::string contentRange;
};

// `header` is the Range value ("bytes=10-", "bytes=10-19", "bytes=-5"); empty or unreadable means
// the whole content.
ByteRangeAnswer AnswerByteRange(std::string_view header, std::uint64_t size);

}  // namespace engine

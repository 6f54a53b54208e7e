// zlib streams of the configuration database. Inflating either fails with CompressionError or
// gives bytes that compress and inflate back to themselves; the ranged form agrees with the whole
// form on the same bytes, and an output limit holds to the byte.
#include <stdexcept>
#include <vector>

#include "shell/update/codec/ZipUtils.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input = OrnFuzz::Bytes(data, size);
    std::vector<std::uint8_t> inflated;
    bool ok = true;
    try {
        inflated = Orn::ZipUtils::Decompress(input);
    } catch (const Orn::CompressionError&) {
        ok = false;
    }
    if (size > 0) {
        // The same stream one byte in, as a caller slicing it out of a larger file would ask.
        std::vector<std::uint8_t> padded(size + 1);
        std::copy(data, data + size, padded.begin() + 1);
        try {
            const auto ranged = Orn::ZipUtils::Decompress(padded, 1, size);
            ORN_FUZZ_CHECK(ok && ranged == inflated);
        } catch (const Orn::CompressionError&) {
            ORN_FUZZ_CHECK(!ok);
        }
        try {
            (void)Orn::ZipUtils::Decompress(padded, 2, size);
            ORN_FUZZ_CHECK(false);
        } catch (const std::out_of_range&) {
        } catch (const Orn::CompressionError&) {
            ORN_FUZZ_CHECK(false);
        }
    }
    if (ok) {
        ORN_FUZZ_CHECK(Orn::ZipUtils::Decompress(Orn::ZipUtils::Compress(inflated)) == inflated);
        // The caller's limit is exact: the inflated size itself passes, one byte less does not.
        ORN_FUZZ_CHECK(Orn::ZipUtils::Decompress(input, 0, size, inflated.size()) == inflated);
        if (!inflated.empty()) {
            try {
                (void)Orn::ZipUtils::Decompress(input, 0, size, inflated.size() - 1);
                ORN_FUZZ_CHECK(false);
            } catch (const Orn::DecompressLimitError& e) {
                ORN_FUZZ_CHECK(e.Limit() == inflated.size() - 1);
            }
        }
    }
    ORN_FUZZ_CHECK(Orn::ZipUtils::Decompress(Orn::ZipUtils::Compress(input)) ==
                   std::vector<std::uint8_t>(input.begin(), input.end()));
    return 0;
}

#pragma once
// What one bundle may make the loader allocate. Bundles and their indexes come from a server, so
// sizes they declare are checked against these budgets before memory is taken: an image larger
// than the pixel budget is refused from its header, a bundle entry larger than the entry budget
// from the archive's directory. Settings: set them before loading (any thread reads them).
#include <atomic>
#include <cstdint>

namespace engine {

class BundleBudgets {
public:
    BundleBudgets() = delete;

    static constexpr std::uint64_t kDefaultImagePixels = std::uint64_t{8192} * 8192;
    static constexpr std::uint64_t kDefaultEntryBytes = std::uint64_t{256} << 20;

    // Width × height of one decoded image.
    static std::uint64_t ImagePixels() { return imagePixels.load(std::memory_order_relaxed); }
    static void SetImagePixels(std::uint64_t pixels) { imagePixels.store(pixels, std::memory_order_relaxed); }
    // Inflated bytes of one bundle entry (an image, a document, raw data).
    static std::uint64_t EntryBytes() { return entryBytes.load(std::memory_order_relaxed); }
    static void SetEntryBytes(std::uint64_t bytes) { entryBytes.store(bytes, std::memory_order_relaxed); }

private:
    static inline std::atomic<std::uint64_t> imagePixels{kDefaultImagePixels};
    static inline std::atomic<std::uint64_t> entryBytes{kDefaultEntryBytes};
};

}  // namespace engine

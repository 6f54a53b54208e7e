/*
 * Decodes PNG bytes into RGBA8 pixels and owns them until Release. FromPng checks signature,
 * length, side lengths and pixel count before it lets stb decode, then hands stb's buffer to the
 * private constructor. Pixels given by a caller go into a vector instead. Both constructors set
 * the same pointer and size, so readers need not know which storage is in use.
 */
#include "engine/bundle/Texture.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>
#include <stb/stb_image.h>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/BundleBudgets.h"

namespace engine {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Takes 64-bit sides so that the product of two 32-bit header values cannot wrap: 65536 by 65536
// would be 0 in 32 bits and pass the budget.
void CheckPixelBudget(const std::string& name, std::uint64_t width, std::uint64_t height) {
    const std::uint64_t budget = BundleBudgets::ImagePixels();
    if (width * height > budget)
        throw std::runtime_error(
            fmt::format("texture \"{}\": {}x{} is {} pixels, over the budget of {} pixels", name, width,
                        height, width * height, budget));
}

}  // namespace

Texture::Texture(std::string name, int width, int height, std::vector<std::uint8_t> pixels)
    : Asset(std::move(name)), width(width), height(height), pixels(std::move(pixels)) {
    // Tests the member through this, as the parameter of the same name has been moved from.
    // Negative sides are refused before the casts would turn them into huge sizes. A 2x3 image
    // needs 24 bytes.
    if (width < 0 || height < 0 ||
        this->pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        throw std::invalid_argument(
            fmt::format("texture \"{}\": pixels do not match {}x{} RGBA8", GetName(), width, height));
    pixelData = this->pixels.data();
    pixelSize = this->pixels.size();
}

// Does not check the buffer's length, so the caller must pass one that holds four bytes per pixel.
Texture::Texture(std::string name, int width, int height, std::unique_ptr<std::uint8_t, FreeDecoded> buffer)
    : Asset(std::move(name)), width(width), height(height), decoded(std::move(buffer)) {
    pixelData = decoded.get();
    pixelSize = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

// The buffer was allocated by stb, so it has to go back through stb's own free function rather
// than delete.
void Texture::FreeDecoded::operator()(std::uint8_t* p) const {
    stbi_image_free(p);
}

// Swapping with an empty vector gives the memory back, where clear would keep the capacity.
// GetPixels then returns an empty span, but spans taken earlier dangle.
void Texture::Release() {
    std::vector<std::uint8_t>().swap(pixels);
    decoded.reset();
    pixelData = nullptr;
    pixelSize = 0;
    width = 0;
    height = 0;
}

std::shared_ptr<Texture> Texture::FromPng(std::string name, std::span<const std::uint8_t> png) {
    if (png.size() < sizeof kPngSignature ||
        !std::equal(std::begin(kPngSignature), std::end(kPngSignature), png.begin()))
        throw std::runtime_error(fmt::format("texture \"{}\" is not a PNG file", name));
    // stb takes the length as an int, so a longer file must be refused before the cast below.
    if (png.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw std::runtime_error(fmt::format("texture \"{}\" is too large", name));
    const int length = static_cast<int>(png.size());
    // The size comes straight from the IHDR chunk, which a PNG must start with: stb refuses to even
    // describe images it finds too large, which would hide the size reason behind a header error.
    constexpr std::size_t kIhdrEnd = 8 + 4 + 4 + 8;
    // The signature fills bytes 0 to 7 and the chunk length 8 to 11, which puts the type at 12,
    // the width at 16 and the height at 20.
    if (png.size() >= kIhdrEnd && std::equal(png.begin() + 12, png.begin() + 16, "IHDR")) {
        // PNG numbers are big-endian: bytes 0, 0, 1, 0 give 256.
        const auto be32 = [&](std::size_t at) {
            return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
                   (std::uint32_t{png[at + 2]} << 8) | std::uint32_t{png[at + 3]};
        };
        const std::uint32_t headerWidth = be32(16);
        const std::uint32_t headerHeight = be32(20);
        if (headerWidth == 0 || headerHeight == 0 || headerWidth > std::uint32_t{kMaxSide} ||
            headerHeight > std::uint32_t{kMaxSide})
            throw std::runtime_error(fmt::format("texture \"{}\": {}x{} is outside 1..{} pixels per side",
                                                 name, headerWidth, headerHeight, kMaxSide));
        CheckPixelBudget(name, headerWidth, headerHeight);
    }
    int w = 0, h = 0, channels = 0;
    // stb reports its reasons through a process-wide variable; loader threads share it, so the
    // messages here say what failed without it.
    if (!stbi_info_from_memory(png.data(), length, &w, &h, &channels))
        throw std::runtime_error(fmt::format("texture \"{}\": the PNG header cannot be read", name));
    // Repeats the limits on stb's own figures, because the block above is skipped when IHDR is not
    // at its place.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        throw std::runtime_error(
            fmt::format("texture \"{}\": {}x{} is outside 1..{} pixels per side", name, w, h, kMaxSide));
    CheckPixelBudget(name, static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h));
    // The final 4 makes stb return four channels whatever the file holds, which the size computed
    // in the constructor depends on.
    std::unique_ptr<std::uint8_t, FreeDecoded> data(
        stbi_load_from_memory(png.data(), length, &w, &h, &channels, 4));
    if (!data) throw std::runtime_error(fmt::format("texture \"{}\": the PNG data cannot be decoded", name));
    return std::shared_ptr<Texture>(new Texture(std::move(name), w, h, std::move(data)));
}

std::shared_ptr<Asset> Texture::Decode(const AssetSource& source) {
    try {
        return FromPng(std::string(source.name), source.bytes);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(fmt::format("{}: {}", source.Label(), e.what()));
    }
}

}  // namespace engine

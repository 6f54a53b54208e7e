#pragma once
// An image as RGBA8 pixels, rows top to bottom. Bundles hold textures as PNG files.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/bundle/Asset.h"

namespace engine {

struct AssetSource;

class Texture : public Asset {
public:
    static constexpr std::string_view kTypeName = "Texture";
    // Larger images are refused rather than allocated from a crafted header.
    static constexpr int kMaxSide = 16384;

    // Throws std::invalid_argument unless pixels.size() == width * height * 4.
    Texture(std::string name, int width, int height, std::vector<std::uint8_t> pixels);

    std::string_view GetTypeName() const override { return kTypeName; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    std::span<const std::uint8_t> GetPixels() const { return {pixelData, pixelSize}; }

    // Decodes PNG bytes; throws std::runtime_error for anything else, an undecodable file or an
    // image whose header asks for more than BundleBudgets::ImagePixels() (checked before any
    // pixel memory is taken). The pixels stay in the decoder's one buffer.
    static std::shared_ptr<Texture> FromPng(std::string name, std::span<const std::uint8_t> png);
    static std::shared_ptr<Asset> Decode(const AssetSource& source);

protected:
    void Release() override;

private:
    struct FreeDecoded {
        void operator()(std::uint8_t* p) const;
    };
    // Takes the decoder's buffer of width * height * 4 bytes.
    Texture(std::string name, int width, int height, std::unique_ptr<std::uint8_t, FreeDecoded> decoded);

    int width;
    int height;
    std::vector<std::uint8_t> pixels;                    // pixels given by the caller
    std::unique_ptr<std::uint8_t, FreeDecoded> decoded;  // or pixels decoded from a PNG
    const std::uint8_t* pixelData = nullptr;
    std::size_t pixelSize = 0;
};

}  // namespace engine

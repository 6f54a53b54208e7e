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
    const std::vector<std::uint8_t>& GetPixels() const { return pixels; }

    // Decodes PNG bytes; throws std::runtime_error for anything else or an undecodable file.
    static std::shared_ptr<Texture> FromPng(std::string name, std::span<const std::uint8_t> png);
    static std::shared_ptr<Asset> Decode(const AssetSource& source);

protected:
    void Release() override;

private:
    int width;
    int height;
    std::vector<std::uint8_t> pixels;
};

}  // namespace engine

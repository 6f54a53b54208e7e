#pragma once
// Animated PNG files: pictures of equal size shown one after another, looping. Viewers that know
// no animation show the first picture. Written by hand on zlib (IHDR, acTL, then per picture
// fcTL and IDAT for the first, fdAT for the others); every frame covers the whole picture and is
// stored as opaque RGB.
#include <filesystem>
#include <vector>

#include "engine/render/UIRenderer.h"

namespace engine::render {

// A picture `factor` times smaller on each side, each pixel the mean of its block (factor >= 1;
// a size not divisible drops the last partial block).
Picture Shrink(const Picture& picture, int factor);

// std::invalid_argument for no pictures, pictures of different sizes or a delay outside
// 1..65535 ms; std::runtime_error when the file cannot be written.
void WriteAnimatedPng(const std::vector<Picture>& frames, int delayMilliseconds,
                      const std::filesystem::path& path);

}  // namespace engine::render

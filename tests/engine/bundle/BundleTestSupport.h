#pragma once
// Fixtures for bundle tests: a temporary folder, PNG bytes, raw ZIP files that skip the writer's
// checks, and pumping frames until an operation completes.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <unistd.h>
#include <zip.h>

#include "engine/core/AsyncOperation.h"
#include "engine/core/FrameLoop.h"
#include "tests/support/files/TempFolder.h"

namespace engine::test {

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// A w x h RGBA image whose pixel (x, y) is (x, y, 7, 255).
inline std::vector<std::uint8_t> MakePng(int w, int h) {
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (const std::uint8_t v :
                 {std::uint8_t(x), std::uint8_t(y), std::uint8_t{7}, std::uint8_t{255}})
                pixels.push_back(v);
    std::vector<std::uint8_t> out;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* sink = static_cast<std::vector<std::uint8_t>*>(context);
            sink->insert(sink->end(), static_cast<std::uint8_t*>(data),
                         static_cast<std::uint8_t*>(data) + size);
        },
        &out, w, h, 4, pixels.data(), w * 4);
    return out;
}

// The shared temporary folder, under the name these suites have always used.
using TempDir = TempFolder;

// A ZIP with exactly these entries, for indexes the writer would refuse.
inline void WriteRawZip(const std::filesystem::path& file,
                        const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(za, nullptr);
    for (const auto& [name, bytes] : entries) {
        zip_source_t* src = zip_source_buffer(za, bytes.data(), bytes.size(), 0);
        ASSERT_GE(zip_file_add(za, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(za), 0);
}

// Steps frames (giving the loader threads time) until the operation is done; fails after 10 s.
inline void Pump(const AsyncOperation& op) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!op.IsDone() && std::chrono::steady_clock::now() < deadline) {
        FrameLoop::Step(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(op.IsDone()) << "operation did not complete";
}

// Frames for a while, for loads that must not complete.
inline void PumpFor(int frames) {
    for (int i = 0; i < frames; ++i) {
        FrameLoop::Step(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace engine::test

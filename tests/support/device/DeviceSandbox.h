#pragma once
// A fresh simulated device for one test: a new root folder under the temporary directory with the
// package (streaming assets, built-in resources), persistent data and cache folders and a profile,
// opened as the current device. The destructor closes the current device (whichever it is) and
// removes the folder.
#include <filesystem>
#include <string_view>

#include "engine/app/Device.h"
#include "engine/app/DeviceProfile.h"
#include "tests/support/files/TempFolder.h"

namespace engine::test {

class DeviceSandbox {
public:
    explicit DeviceSandbox(const DeviceProfile& profile = {});
    ~DeviceSandbox();
    DeviceSandbox(const DeviceSandbox&) = delete;
    DeviceSandbox& operator=(const DeviceSandbox&) = delete;

    const std::filesystem::path& Root() const { return root; }
    Device& GetDevice() const { return Device::Current(); }

    // Closes the current device without saving and opens the same root again, as a restart does.
    Device& Reopen();

    // Write a file (creating its folders) below the built-in resources, the streaming assets, the
    // persistent data directory or the root; `relative` uses "/" separators.
    std::filesystem::path WriteResource(std::string_view relative, std::string_view bytes) const;
    std::filesystem::path WriteStreamingAsset(std::string_view relative, std::string_view bytes) const;
    std::filesystem::path WritePersistentData(std::string_view relative, std::string_view bytes) const;
    std::filesystem::path WriteFile(std::string_view relative, std::string_view bytes) const;

private:
    TempFolder folder{"device"};
    const std::filesystem::path& root = folder.Path();
};

}  // namespace engine::test

namespace engine {
// The old spelling of the test namespace, kept only until work written against it has moved over.
namespace testing = test;
}  // namespace engine

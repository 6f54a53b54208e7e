/*
 * Builds a device folder on disk for a test and keeps the current device in step with it. The
 * constructor writes the profile into the root and opens it, Reopen closes and opens the same
 * root, and the destructor closes whatever is open before the folder is removed. The write methods
 * differ only in the subfolder they put before the relative path.
 */
#include "tests/support/device/DeviceSandbox.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace engine::test {

namespace {

std::filesystem::path Write(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing first pushes out buffered bytes, so the check below also sees an error that shows
    // only then.
    out.close();
    if (!out) throw std::runtime_error("DeviceSandbox: cannot write " + file.string());
    return file;
}

}  // namespace

DeviceSandbox::DeviceSandbox(const DeviceProfile& profile) {
    DeviceProfile withId = profile;
    // The folder name is unique, so two sandboxes without an identifier of their own still get
    // different ones.
    if (withId.uniqueIdentifier.empty()) withId.uniqueIdentifier = "sandbox-" + root.filename().string();
    // Open is given nothing but the root, so the profile must be on disk before it.
    withId.SaveFile(root / "device.json");
    Device::Open(root);
}

DeviceSandbox::~DeviceSandbox() {
    // Whatever device the test left open lives in (or refers to) this folder, which goes away
    // with the folder member.
    Device::Reset();
}

Device& DeviceSandbox::Reopen() {
    Device::Reset();
    return Device::Open(root);
}

std::filesystem::path DeviceSandbox::WriteResource(std::string_view relative, std::string_view bytes) const {
    // The path must not begin with a slash: joining an absolute path would drop the root.
    return Write(root / "package" / "Resources" / relative, bytes);
}

std::filesystem::path DeviceSandbox::WriteStreamingAsset(std::string_view relative,
                                                         std::string_view bytes) const {
    return Write(root / "package" / "StreamingAssets" / relative, bytes);
}

std::filesystem::path DeviceSandbox::WritePersistentData(std::string_view relative,
                                                         std::string_view bytes) const {
    return Write(root / "data" / relative, bytes);
}

std::filesystem::path DeviceSandbox::WriteFile(std::string_view relative, std::string_view bytes) const {
    return Write(root / relative, bytes);
}

}  // namespace engine::test

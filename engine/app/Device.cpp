/*
 * Holds the one open device of the process and builds it from a folder on disk. Open prepares the
 * folders, the profile and the preferences first and replaces the current device last, so a step
 * that throws leaves the earlier device in place. Open and Reset both clear the ConfigAssets
 * cache, whose entries belong to the previous device. They also destroy that device, so references
 * obtained from Open or Current must not be kept across them.
 */
#include "engine/app/Device.h"

#include <random>
#include <stdexcept>
#include <system_error>

#include "engine/app/ConfigAssets.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

std::unique_ptr<Device>& CurrentDevice() {
    static std::unique_ptr<Device> current;
    return current;
}

std::string NewUniqueIdentifier() {
    std::random_device entropy;
    // Two 32-bit draws are joined into one 64-bit seed.
    std::mt19937_64 bits(static_cast<std::uint64_t>(entropy()) << 32 | entropy());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    // Masking with 15 keeps four bits, an index from 0 to 15 into kHex, so the result is 32
    // lowercase hex digits.
    for (int i = 0; i < 32; ++i) id += kHex[bits() & 15];
    return id;
}

void MakeFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw std::runtime_error("cannot create the device folder " + folder.string() + ": " + ec.message());
}

}  // namespace

Device::Device(std::filesystem::path root, DeviceProfile profile, Preferences preferences)
    : root(std::move(root)), profile(std::move(profile)), preferences(std::move(preferences)) {}

Device& Device::Open(const std::filesystem::path& rootFolder) {
    std::error_code ec;
    std::filesystem::path root = std::filesystem::absolute(rootFolder, ec).lexically_normal();
    if (ec)
        throw std::runtime_error("cannot open the device at " + rootFolder.string() + ": " + ec.message());
    // A trailing separator would show up as "//" inside every derived path.
    if (!root.has_filename() && root.has_relative_path()) root = root.parent_path();

    // A throwaway device with empty profile and preferences, used only to derive paths from the
    // root; it never becomes the current one.
    Device layout(root, {}, {});
    for (const auto& folder : {layout.GetStreamingAssetsPath(), layout.GetResourcesPath(),
                               layout.GetPersistentDataPath(), layout.GetTemporaryCachePath()})
        MakeFolder(folder);

    DeviceProfile profile;
    const auto profileFile = layout.GetProfileFile();
    if (std::filesystem::exists(profileFile, ec)) {
        profile = DeviceProfile::LoadFile(profileFile);
    } else {
        // Written at once so that the device keeps its identity across runs.
        profile.uniqueIdentifier = NewUniqueIdentifier();
        profile.SaveFile(profileFile);
    }
    Preferences preferences = Preferences::OpenOrRecover(layout.GetPreferencesFile());

    CurrentDevice().reset(new Device(std::move(root), std::move(profile), std::move(preferences)));
    ConfigAssets::ClearCache();
    return *CurrentDevice();
}

Device& Device::Current() {
    if (!CurrentDevice()) throw std::logic_error("no device is open: call engine::Device::Open first");
    return *CurrentDevice();
}

bool Device::IsOpen() {
    return CurrentDevice() != nullptr;
}

void Device::Reset() {
    CurrentDevice().reset();
    ConfigAssets::ClearCache();
}

void Device::OpenURL(std::string_view url) {
    openedUrls.emplace_back(url);
    Log::Info("Open URL: " + std::string(url));
}

void Device::Quit() {
    // Every call is counted, but only the first, which still sees 0, goes on to stop the loop and
    // save.
    if (quitCount++ > 0) return;
    Log::Info("Application quit requested");
    FrameLoop::Quit();
    try {
        preferences.Save();
    } catch (const std::exception& e) {
        // A failed save is logged and not passed on, so the caller's quit still completes.
        Log::Error(std::string("preferences were not saved at quit: ") + e.what());
    }
}

}  // namespace engine

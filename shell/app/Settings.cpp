/*
 * Derives the platform folder name and the data paths and URLs from the current device.
 * PersistentDataPath and StreamingAssetsPath both insert PlatformName, and two of the URL forms
 * build on them, so a changed folder name moves all four.
 */
#include "shell/app/Settings.h"

#include "engine/app/Device.h"

namespace Orn {

std::string Settings::PlatformName() {
    switch (engine::Device::Current().GetPlatform()) {
        case engine::Platform::Android:
            return "Android";
        case engine::Platform::IOS:
            return "iOS";
        case engine::Platform::WebGL:
            return "WebGL";
        case engine::Platform::MacOS:
            return "OSXUniversal";
        case engine::Platform::Windows:
            return "Windows";
        case engine::Platform::PS4:
            return "PS4";
        case engine::Platform::XboxOne:
            return "XboxOne";
        case engine::Platform::Linux:
        // With no folder name the path builders still add both slashes, so "/data" becomes
        // "/data//".
        case engine::Platform::Editor:
            return {};
    }
    // Reached only by a value that no case lists; without a default label, compilers can warn
    // about an unhandled platform.
    return {};
}

std::string Settings::PersistentDataPath() {
    return engine::Device::Current().GetPersistentDataPath().string() + "/" + PlatformName() + "/";
}

std::string Settings::PersistentDataURL() {
    return "file:///" + PersistentDataPath();
}

std::string Settings::TemporaryCacheURL() {
    return "file:///" + engine::Device::Current().GetTemporaryCachePath().string();
}

std::string Settings::StreamingAssetsPath() {
    return StreamingAssetsDir() + "/" + PlatformName() + "/";
}

std::string Settings::StreamingAssetsURL() {
    return StreamingAssetsPath();
}

std::string Settings::StreamingAssetsDir() {
    return engine::Device::Current().GetStreamingAssetsPath().string();
}

}  // namespace Orn

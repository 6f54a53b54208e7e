#pragma once
// What a simulated device is: the platform it runs, its screen, its identity, its language and how
// it reaches the network. Stored as the JSON document "device.json" at the root of the device's
// sandbox; missing keys keep the defaults below.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/serialize/JsonRecord.h"

namespace engine {

// The platform the application believes it runs on. Profile texts: "Android", "iOS", "WebGL",
// "macOS", "Windows", "PS4", "XboxOne", "Linux", "Editor".
enum class Platform { Android, IOS, WebGL, MacOS, Windows, PS4, XboxOne, Linux, Editor };

std::string_view ToString(Platform platform);
std::optional<Platform> ParsePlatform(std::string_view text);
// The profile texts, for the JSON mapper.
std::span<const std::pair<Platform, std::string_view>> OrnJsonEnumNames(const Platform*);

// How the device reaches the network. Profile texts: "NotReachable", "CarrierData", "LocalNetwork".
enum class Reachability { NotReachable, CarrierData, LocalNetwork };

std::string_view ToString(Reachability reachability);
std::optional<Reachability> ParseReachability(std::string_view text);
std::span<const std::pair<Reachability, std::string_view>> OrnJsonEnumNames(const Reachability*);

// A display cut-out in screen pixels, origin at the bottom left of the screen.
struct CutoutRect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool operator==(const CutoutRect&) const = default;
};

ORN_JSON_STRICT_RECORD(CutoutRect, x, y, width, height)

struct DeviceProfile {
    Platform platform = Platform::Android;
    int screenWidth = 1080;
    int screenHeight = 1920;
    std::vector<CutoutRect> cutouts;
    std::string model = "Orn Virtual Phone";
    int memoryMB = 4096;
    std::string uniqueIdentifier;
    // The system language by name, e.g. "English", "ChineseSimplified", "ChineseTraditional".
    std::string language = "English";
    Reachability reachability = Reachability::LocalNetwork;
    std::string appVersion = "1.0.0";
    std::string bundleIdentifier = "com.orn.demo";
    std::string engineName = "Orn Engine";
    std::string engineVersion = "0.1.0";

    bool operator==(const DeviceProfile&) const = default;

    // The document keeps the screen in its own object: {"platform": "Android", "screen": {"width",
    // "height", "cutouts": [{"x", "y", "width", "height"}]}, "model", ...}.
    //
    // Throws std::runtime_error "bad device profile <file>: <reason>" for a document that is not
    // JSON, not an object, has a key no member has (a misspelt key must not silently keep a
    // default), a value of the wrong kind or an unknown platform or reachability; the reason names
    // the member ("DeviceProfile.screen.width: ...").
    static DeviceProfile LoadFile(const std::filesystem::path& file);
    // Throws std::runtime_error "bad device profile: <reason>".
    static DeviceProfile FromJson(std::string_view text);
    // Pretty-printed JSON text, members in the order above.
    std::string ToJson() const;
    // Atomic replace; throws std::runtime_error naming the file on failure.
    void SaveFile(const std::filesystem::path& file) const;
};

}  // namespace engine

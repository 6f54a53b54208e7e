/*
 * Converts a device profile between the flat struct the engine uses and the JSON document with its
 * nested screen object. Reading fills a stored record through the JSON mapper, checks the screen
 * size and then moves the members into the flat struct; writing goes back through the same record.
 * The two enum tables serve the mapper as well as the ToString and Parse functions, so their
 * spellings agree. Parse throws a bare reason, and its two callers put the name of the document
 * before it.
 */
#include "engine/app/DeviceProfile.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "engine/app/AtomicFile.h"
#include "engine/serialize/JsonMapper.h"

namespace engine {

namespace {

// The count is part of the type. A tenth row does not compile until it is raised, while a count
// above the number of rows leaves pairs of Android and an empty text, which ParsePlatform would
// then match.
constexpr std::array<std::pair<Platform, std::string_view>, 9> kPlatforms{{
    {Platform::Android, "Android"},
    {Platform::IOS, "iOS"},
    {Platform::WebGL, "WebGL"},
    {Platform::MacOS, "macOS"},
    {Platform::Windows, "Windows"},
    {Platform::PS4, "PS4"},
    {Platform::XboxOne, "XboxOne"},
    {Platform::Linux, "Linux"},
    {Platform::Editor, "Editor"},
}};

constexpr std::array<std::pair<Reachability, std::string_view>, 3> kReachabilities{{
    {Reachability::NotReachable, "NotReachable"},
    {Reachability::CarrierData, "CarrierData"},
    {Reachability::LocalNetwork, "LocalNetwork"},
}};

}  // namespace

// The pointer is never read: its type alone selects the overload. The span stays valid because the
// table has static storage.
std::span<const std::pair<Platform, std::string_view>> OrnJsonEnumNames(const Platform*) {
    return kPlatforms;
}

std::span<const std::pair<Reachability, std::string_view>> OrnJsonEnumNames(const Reachability*) {
    return kReachabilities;
}

std::string_view ToString(Platform platform) {
    for (const auto& [p, name] : kPlatforms)
        if (p == platform) return name;
    // Reached only by a value that has no row in the table.
    return "?";
}

// The comparison is exact, so "iOS" is found and "ios" gives nullopt.
std::optional<Platform> ParsePlatform(std::string_view text) {
    for (const auto& [p, name] : kPlatforms)
        if (name == text) return p;
    return std::nullopt;
}

std::string_view ToString(Reachability reachability) {
    for (const auto& [r, name] : kReachabilities)
        if (r == reachability) return name;
    return "?";
}

std::optional<Reachability> ParseReachability(std::string_view text) {
    for (const auto& [r, name] : kReachabilities)
        if (name == text) return r;
    return std::nullopt;
}

// The profile as its document is shaped (the screen in an object of its own). The namespace lets
// the record carry the name "DeviceProfile", which is what error messages start with.
namespace stored {

struct Screen {
    int width = 0;
    int height = 0;
    std::vector<CutoutRect> cutouts;
};
ORN_JSON_STRICT_RECORD(Screen, width, height, cutouts)

struct DeviceProfile {
    // These zero values are not the defaults of a profile; Parse overwrites them before it reads.
    Platform platform{};
    Screen screen;
    std::string model;
    int memoryMB = 0;
    std::string uniqueIdentifier;
    std::string language;
    Reachability reachability{};
    std::string appVersion;
    std::string bundleIdentifier;
    std::string engineName;
    std::string engineVersion;
};
ORN_JSON_STRICT_RECORD(DeviceProfile, platform, screen, model, memoryMB, uniqueIdentifier, language,
                       reachability, appVersion, bundleIdentifier, engineName, engineVersion)

}  // namespace stored

namespace {

// Fills the record by position, so the order here must follow the members of
// stored::DeviceProfile. Swapping two texts would still compile and save each under the other's
// key.
stored::DeviceProfile ToStored(const DeviceProfile& p) {
    return {p.platform,
            {p.screenWidth, p.screenHeight, p.cutouts},
            p.model,
            p.memoryMB,
            p.uniqueIdentifier,
            p.language,
            p.reachability,
            p.appVersion,
            p.bundleIdentifier,
            p.engineName,
            p.engineVersion};
}

// Throws JsonError or std::runtime_error with the reason alone; the callers say which document it
// was. Keys the text does not have keep the defaults of a new profile.
DeviceProfile Parse(std::string_view text) {
    // Seeding the record from a new profile lets a text without a screen pass the size check below
    // with 1080 by 1920 instead of failing on 0 by 0.
    stored::DeviceProfile s = ToStored(DeviceProfile{});
    ReadJsonInto(text, s);
    if (s.screen.width <= 0 || s.screen.height <= 0)
        throw std::runtime_error("DeviceProfile.screen: must have a positive width and height");
    // A member added to DeviceProfile needs a line here as well as in the record and ToStored;
    // without it the value read is dropped and the default stays.
    DeviceProfile p;
    p.platform = s.platform;
    p.screenWidth = s.screen.width;
    p.screenHeight = s.screen.height;
    p.cutouts = std::move(s.screen.cutouts);
    p.model = std::move(s.model);
    p.memoryMB = s.memoryMB;
    p.uniqueIdentifier = std::move(s.uniqueIdentifier);
    p.language = std::move(s.language);
    p.reachability = s.reachability;
    p.appVersion = std::move(s.appVersion);
    p.bundleIdentifier = std::move(s.bundleIdentifier);
    p.engineName = std::move(s.engineName);
    p.engineVersion = std::move(s.engineVersion);
    return p;
}

}  // namespace

DeviceProfile DeviceProfile::FromJson(std::string_view text) {
    try {
        return Parse(text);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("bad device profile: ") + e.what());
    }
}

DeviceProfile DeviceProfile::LoadFile(const std::filesystem::path& file) {
    try {
        // The read is inside the try, so a std::runtime_error from it gets the same prefix as a
        // bad document.
        return Parse(ReadWholeFile(file));
    } catch (const std::runtime_error& e) {
        throw std::runtime_error("bad device profile " + file.string() + ": " + e.what());
    }
}

std::string DeviceProfile::ToJson() const {
    return WriteJson(ToStored(*this), 2);
}

void DeviceProfile::SaveFile(const std::filesystem::path& file) const {
    WriteFileAtomically(file, ToJson() + "\n");
}

}  // namespace engine

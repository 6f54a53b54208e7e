#include "engine/app/DeviceProfile.h"

#include <array>
#include <stdexcept>
#include <utility>

#include "engine/app/AtomicFile.h"
#include "engine/app/JsonFields.h"

namespace engine {

namespace {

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

template <class Enum, std::size_t N>
void ReadEnumField(const nlohmann::json& object, std::string_view key,
                   const std::array<std::pair<Enum, std::string_view>, N>& names, Enum& value) {
    std::string text;
    ReadJsonField(object, key, text);
    if (!object.contains(key)) return;
    for (const auto& [e, name] : names)
        if (name == text) {
            value = e;
            return;
        }
    std::string known;
    for (const auto& [e, name] : names) known += (known.empty() ? "" : ", ") + std::string(name);
    throw JsonFieldError(std::string(key), "has the unknown value \"" + text + "\" (known: " + known + ")");
}

}  // namespace

void ReadJson(const nlohmann::json& v, CutoutRect& rect) {
    ReadJsonField(v, "x", rect.x);
    ReadJsonField(v, "y", rect.y);
    ReadJsonField(v, "width", rect.width);
    ReadJsonField(v, "height", rect.height);
}

std::string_view ToString(Platform platform) {
    for (const auto& [p, name] : kPlatforms)
        if (p == platform) return name;
    return "?";
}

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

namespace {

// Throws std::runtime_error with the reason alone; the callers say which document it was.
DeviceProfile Parse(const nlohmann::json& document) {
    if (!document.is_object())
        throw std::runtime_error("the document must be a JSON object, not " +
                                 std::string(document.type_name()));
    DeviceProfile p;
    ReadEnumField(document, "platform", kPlatforms, p.platform);
    if (const auto screen = document.find("screen"); screen != document.end()) {
        if (!screen->is_object()) throw JsonFieldError("screen", "must be an object");
        try {
            ReadJsonField(*screen, "width", p.screenWidth);
            ReadJsonField(*screen, "height", p.screenHeight);
            ReadJsonField(*screen, "cutouts", p.cutouts);
        } catch (const JsonFieldError& e) {
            throw JsonFieldError("screen." + e.Path(), e.Reason());
        }
        if (p.screenWidth <= 0 || p.screenHeight <= 0)
            throw JsonFieldError("screen", "must have a positive width and height");
    }
    ReadJsonField(document, "model", p.model);
    ReadJsonField(document, "memoryMB", p.memoryMB);
    ReadJsonField(document, "uniqueIdentifier", p.uniqueIdentifier);
    ReadJsonField(document, "language", p.language);
    ReadEnumField(document, "reachability", kReachabilities, p.reachability);
    ReadJsonField(document, "appVersion", p.appVersion);
    ReadJsonField(document, "bundleIdentifier", p.bundleIdentifier);
    ReadJsonField(document, "engineName", p.engineName);
    ReadJsonField(document, "engineVersion", p.engineVersion);
    return p;
}

}  // namespace

DeviceProfile DeviceProfile::FromJson(const nlohmann::json& document) {
    try {
        return Parse(document);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("bad device profile: ") + e.what());
    }
}

DeviceProfile DeviceProfile::LoadFile(const std::filesystem::path& file) {
    const std::string prefix = "bad device profile " + file.string() + ": ";
    std::string text;
    try {
        text = ReadWholeFile(file);
    } catch (const std::exception& e) {
        throw std::runtime_error(prefix + e.what());
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        throw std::runtime_error(prefix + "not valid JSON: " + e.what());
    }
    try {
        return Parse(document);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(prefix + e.what());
    }
}

nlohmann::ordered_json DeviceProfile::ToJson() const {
    nlohmann::ordered_json cuts = nlohmann::ordered_json::array();
    for (const auto& c : cutouts)
        cuts.push_back({{"x", c.x}, {"y", c.y}, {"width", c.width}, {"height", c.height}});
    nlohmann::ordered_json j;
    j["platform"] = ToString(platform);
    j["screen"] = {{"width", screenWidth}, {"height", screenHeight}, {"cutouts", cuts}};
    j["model"] = model;
    j["memoryMB"] = memoryMB;
    j["uniqueIdentifier"] = uniqueIdentifier;
    j["language"] = language;
    j["reachability"] = ToString(reachability);
    j["appVersion"] = appVersion;
    j["bundleIdentifier"] = bundleIdentifier;
    j["engineName"] = engineName;
    j["engineVersion"] = engineVersion;
    return j;
}

void DeviceProfile::SaveFile(const std::filesystem::path& file) const {
    WriteFileAtomically(file, ToJson().dump(2) + "\n");
}

}  // namespace engine

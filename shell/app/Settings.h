#pragma once
// The values several subsystems share: the reference screen size, the selected game-setting
// profile's server address and switches, the version server's answers, the constant names of the
// hot-fix assembly, the configuration database and the resource manifest, and the locations and
// URLs derived from the current device's directories and platform.
//
// Static only. Fields are public and may be assigned by anyone; nothing resets them while the
// process lives. The derived properties are computed on every read from engine::Device::Current()
// (which must be open). Main thread only.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <glm/vec2.hpp>

namespace Orn {

class Settings {
public:
    Settings() = delete;

    static inline glm::vec2 ScreenMin{1080.0f, 1920.0f};
    static inline std::string Channel;
    static inline bool IsVersionCheck = true;
    // The hot-fix assembly is stored DES-encrypted and decrypted on load.
    static constexpr bool IsEncryptHotFix = true;
    static constexpr std::string_view HotFixName = "OrnHot";
    static constexpr std::string_view ConfigName = "Config";
    // The interpreter may call compiled methods that have no generated binding.
    static constexpr bool HotFixUnbound = true;
    static constexpr std::string_view HoxFixBundleDir = "Data/ILR/";
    static constexpr std::string_view ABFiles = "ABFiles.txt";
    // Budgets of the hot-fix code, applied when its interpreter is made: the longest one call from
    // the shell may run (Start, Update, callbacks; milliseconds, 0 for none) and the most memory
    // the interpreter may hold (bytes, 0 for none).
    static inline std::int32_t HotFixCallBudgetMs = 2000;
    static inline std::int64_t HotFixMemoryBudget = std::int64_t{512} << 20;
    // The longest one query of the configuration database may run (milliseconds, 0 for none).
    static inline std::int32_t ConfigQueryBudgetMs = 2000;
    static inline bool IsForcedUpdate = false;
    static inline std::int32_t ApkState = 0;
    static inline std::int32_t ServState = 0;
    // No text until a game-setting profile is applied.
    static inline std::optional<std::string> HTTPServerURL;
    // No text until the version server answers.
    static inline std::optional<std::string> LoginUrl;
    static inline bool IsCDN = false;
    static inline bool IsSimulationWebServer = false;
    static inline bool IsSDKLogin = false;
    static inline std::int32_t ChangeLogoType = 0;
    static inline std::int32_t CustomLogoIndex = 0;
    // The hot update's pace: how many downloads run at once, and how many new ones the update loop
    // may start in one frame. Set from the optional profile keys of the same names (and clamped to
    // the bounds below); the defaults start one download per frame into five slots.
    static inline std::int32_t DownloadSlots = 5;
    static inline std::int32_t DownloadStartsPerFrame = 1;
    static constexpr std::int32_t DownloadSlotsMin = 1, DownloadSlotsMax = 64;
    static constexpr std::int32_t DownloadStartsPerFrameMin = 1, DownloadStartsPerFrameMax = 64;

    // Limits of the shell's web requests (version, manifests, resource files, configuration): a
    // server that never answers, stops in the middle or sends without end meets a request error.
    // Time to connect; time without any byte arriving.
    static inline std::chrono::milliseconds WebConnectTimeout{10000};
    static inline std::chrono::milliseconds WebStallTimeout{15000};
    // Size caps of replies held in memory. A version record is a few hundred bytes; a manifest
    // of 64 MiB lists about a million files. Resource files are bounded by their manifest size.
    static inline std::uint64_t VersionReplyMaxBytes = 64u * 1024u;
    static inline std::uint64_t ManifestMaxBytes = 64u * 1024u * 1024u;
    static inline std::uint64_t ConfigSourceMaxBytes = 256u * 1024u * 1024u;

    // True when the reference screen is narrower than it is tall.
    static bool IsPortrait() { return ScreenMin.x < ScreenMin.y; }
    // The resource-bundle platform folder of the running platform; empty for platforms without one.
    static std::string PlatformName();
    // "<persistent data directory>/<PlatformName>/".
    static std::string PersistentDataPath();
    // "file:///" directly followed by PersistentDataPath (an absolute path keeps its own leading
    // "/", so the URL has four slashes in a row).
    static std::string PersistentDataURL();
    // "file:///" followed by the temporary cache directory, no platform folder, no trailing "/".
    static std::string TemporaryCacheURL();
    // "<streaming assets directory>/<PlatformName>/".
    static std::string StreamingAssetsPath();
    // Exactly StreamingAssetsPath: a plain path without a scheme, which web requests accept.
    static std::string StreamingAssetsURL();
    // The streaming assets directory as the device reports it.
    static std::string StreamingAssetsDir();
};

}  // namespace Orn

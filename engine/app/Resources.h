#pragma once
// Built-in resources: files shipped inside the application package, in the folder
// "<root>/package/Resources" of the current device. A resource is named by its path relative to
// that folder with "/" separators, with or without its file extension ("VersionCheck/VerCheckLang"
// finds "VersionCheck/VerCheckLang.json").
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class Resources {
public:
    // Throws std::invalid_argument for a name that is empty, absolute, or has a "..", "." or
    // empty part or a backslash: names never leave the resources folder.
    static void CheckName(std::string_view name);

    // The file of the resource: the exact name if such a file exists, otherwise the first file (in
    // name order) in the same folder whose name without extension equals the last part of `name`.
    // Empty when there is none. Needs an open device.
    static std::optional<std::filesystem::path> Find(std::string_view name);

    // The resource's bytes, or empty when there is none; throws std::runtime_error naming the
    // file when it exists but cannot be read.
    static std::optional<std::string> ReadText(std::string_view name);
};

}  // namespace engine

#pragma once
// Where the shell's classes live for hot-fix code: every bound class of namespace Orn is reached
// under "Orn." followed by its name ("Orn.CLog", "Orn.AssetbundleMgr"); the application's own
// classes, which have no namespace, are globals. Redirections name a member as
// "<class path>.<member>".
#include <string>
#include <string_view>

namespace Orn::ScriptNames {

inline constexpr std::string_view kCLog = "Orn.CLog";
inline constexpr std::string_view kJsonMapper = "Orn.JsonMapper";

inline std::string Qualified(std::string_view classPath, std::string_view member) {
    std::string name(classPath);
    name += '.';
    name += member;
    return name;
}

}  // namespace Orn::ScriptNames

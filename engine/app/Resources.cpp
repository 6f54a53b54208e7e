/*
 * Turns a resource name into a file under the current device's resources folder and reads it.
 * ReadText goes through Find, which checks the name before it builds a path.
 */
#include "engine/app/Resources.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "engine/app/AtomicFile.h"
#include "engine/app/Device.h"
#include "engine/core/RelativePath.h"
#include "engine/core/WholeFile.h"

namespace engine {

void Resources::CheckName(std::string_view name) {
    if (const std::string_view problem = RelativePathProblem(name); !problem.empty())
        throw std::invalid_argument("invalid resource name \"" + std::string(name) +
                                    "\": " + std::string(problem));
}

std::optional<std::filesystem::path> Resources::Find(std::string_view name) {
    CheckName(name);
    const std::filesystem::path exact = Device::Current().GetResourcesPath() / std::filesystem::path(name);
    std::error_code ec;
    if (std::filesystem::is_regular_file(exact, ec)) return exact;

    const std::filesystem::path folder = exact.parent_path();
    const std::string stem = exact.filename().string();
    std::vector<std::filesystem::path> matches;
    // A missing folder sets ec and skips the loop, so the result is empty and nothing is thrown.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // stem() drops only the last extension: "a" finds "a.json" but not "a.b.json".
        const auto& p = it->path();
        if (p.has_extension() && p.stem() == stem && it->is_regular_file(ec)) matches.push_back(p);
    }
    if (matches.empty()) return std::nullopt;
    // Directory order is unspecified; taking the smallest path makes "a.json" win over "a.txt"
    // every time.
    return *std::min_element(matches.begin(), matches.end());
}

std::optional<std::string> Resources::ReadText(std::string_view name) {
    const auto file = Find(name);
    if (!file) return std::nullopt;
    return ReadWholeFile(*file);
}

}  // namespace engine

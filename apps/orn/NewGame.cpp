/*
 * Refuses a folder that is in use, then writes the embedded files below it and returns their
 * relative paths.
 */
#include "apps/orn/NewGame.h"

#include <stdexcept>
#include <string_view>

#include "engine/app/AtomicFile.h"

namespace orn {

namespace fs = std::filesystem;

std::vector<std::string> CreateNewGame(const fs::path& folder) {
    std::error_code ec;
    // If the path cannot be examined it counts as absent; create_directories then meets the
    // problem and throws filesystem_error, which is a std::runtime_error too.
    if (fs::exists(folder, ec)) {
        if (!fs::is_directory(folder, ec))
            throw std::runtime_error(folder.string() + " is a file: orn new needs a new or empty folder");
        if (!fs::is_empty(folder, ec))
            throw std::runtime_error(folder.string() +
                                     " is not empty: orn new writes only into a new or empty folder, so that "
                                     "nothing of yours is overwritten");
    }
    std::vector<std::string> written;
    for (const EmbeddedFile& file : NewGameFiles()) {
        const fs::path target = folder / fs::path(file.path);
        // Makes the new game's folder as well, and does nothing for folders that exist already.
        fs::create_directories(target.parent_path());
        engine::WriteFileAtomically(target,
                                    std::string_view(reinterpret_cast<const char*>(file.data), file.size));
        written.emplace_back(file.path);
    }
    return written;
}

}  // namespace orn

#pragma once
// The preferences store: small integers and texts kept by key across runs of the application.
// Held in memory; Save() writes the whole store to its JSON file by atomic replace. The device
// saves it when the application quits; writes are not saved by themselves.
// Main thread only.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "engine/app/AtomicFile.h"

namespace engine {

class Preferences {
public:
    // A store without a file: Save() does nothing (tests, tools).
    Preferences() = default;
    // Loads `file` when it exists; a missing file is an empty store. Throws std::runtime_error
    // "bad preferences file <file>: <reason>" for unreadable content; the file is left as it is.
    explicit Preferences(std::filesystem::path file);

    // What a device opens with: as above, except that a damaged file (not JSON, values of the wrong
    // kind, empty, a folder, unreadable) never stops the application from starting. It is moved
    // aside to "<file>.damaged-<UTC time>" (kept for inspection, never read again), one error entry
    // names the file, the reason and the new name, and the store starts empty with `file` as its file.
    static Preferences OpenOrRecover(std::filesystem::path file);

    // The integer under `key`, or `defaultValue` when there is none (also when a text is stored).
    int GetInt(std::string_view key, int defaultValue = 0) const;
    // The text under `key`, or `defaultValue` when there is none (also when an integer is stored).
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
    // Setting replaces whatever the key held, of either kind.
    void SetInt(std::string_view key, int value);
    void SetString(std::string_view key, std::string_view value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();

    // Writes the store to its file; throws std::runtime_error naming the file and the reason, in
    // which case the previous file is intact. Synced by default (on the disk when it returns);
    // Deferred survives a crash of the process but not a power loss (see AtomicFileWriter).
    // A store that has not changed since it was read or last saved, and whose file exists, is not
    // written again: every start and quit saves, and a flush of unchanged bytes costs milliseconds.
    void Save(FileDurability durability = FileDurability::Synced) const;
    // Whether a set or delete changed something that Save has not yet written.
    bool HasUnsavedChanges() const { return unsaved; }
    const std::filesystem::path& GetFile() const { return file; }

private:
    using Value = std::variant<int, std::string>;
    std::filesystem::path file;
    std::map<std::string, Value, std::less<>> values;
    // Set only by a change of a value, cleared by a successful write.
    mutable bool unsaved = false;
};

}  // namespace engine

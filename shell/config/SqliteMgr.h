#pragma once
// The configuration database manager: turns the zlib-compressed SQLite resource "Config" into a
// plain database file in the temporary cache directory, keeps it across starts while two stored
// digests say it is current, and opens one read-only connection to it.
//
// Persisted: the preferences "CONFIG_SOURCES_MD5" (digest of the compressed source) and
// "CONFIG_MD5" (digest of the database file as written). The database file is replaced
// atomically, so a crash while writing it leaves the old file or none, never a torn one.
// Main thread only.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "shell/config/SQLiteConnection.h"
#include "shell/tasks/BaseMgr.h"
#include "shell/tasks/CTask.h"

namespace Orn {

class SqliteMgr : public BaseMgr<SqliteMgr> {
public:
    static constexpr std::string_view ConfigDBName = "temp";
    static constexpr std::string_view CONFIG_MD5 = "CONFIG_MD5";
    static constexpr std::string_view CONFIG_SOURCES_MD5 = "CONFIG_SOURCES_MD5";
    // Largest database the compressed source may inflate to; a source that claims more is refused
    // as damaged, so a hostile "Config" cannot exhaust memory. A setting of the game.
    static inline std::size_t MaxConfigBytes = std::size_t{256} << 20;

    // Whether the current manifest takes "Config" from the streaming assets rather than from the
    // persistent data; the update flow, which decides it, installs this when its manager is made.
    // Without a source the persistent copy is read.
    using StreamingConfigSource = bool (*)();
    static void SetStreamingConfigSource(StreamingConfigSource source) { streamingConfigSource = source; }

    // Empty text on success, otherwise the text to show the player.
    Tasks::CTask<std::string> Initialize();
    // Forces a rebuild at the next Initialize.
    void ConfigHaveUpdate();
    // The open read-only connection; empty before Initialize succeeds and after Dispose.
    const std::shared_ptr<SQLiteConnection>& Connection() const { return connection; }
    void Dispose() override;

    std::string ConfigMD5;
    std::string ConfigSourcesMD5;
    std::string DBPath;
    std::string SourcesPathURL;

private:
    // True when a new database file was written.
    Tasks::CTask<bool> createNewDBFile();
    std::string FailureText(std::string_view message);

    std::shared_ptr<SQLiteConnection> connection;
    static inline StreamingConfigSource streamingConfigSource = nullptr;
};

}  // namespace Orn

/*
 * Decides whether the cached configuration database can still be used, rebuilds it if not, then
 * opens and probes it. Initialize runs these steps in that order and leaves download, inflation
 * and storage to createNewDBFile. A failed download, build, open or probe comes back as text for
 * the player. ConfigHaveUpdate drops the stored database digest, and a missing digest is what
 * makes the next Initialize rebuild.
 */
#include "shell/config/SqliteMgr.h"

#include <algorithm>
#include <chrono>

#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/app/Device.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "engine/net/WebRequestSendOperation.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/app/WebLimits.h"
#include "shell/tasks/Tasks.h"
#include "shell/update/codec/MD5Utils.h"
#include "shell/update/codec/StoredFiles.h"
#include "shell/update/codec/ZipUtils.h"
#include "shell/update/texts/UpdateTexts.h"

namespace Orn {

using Tasks::CTask;

std::string SqliteMgr::FailureText(std::string_view message) {
    std::string text = detail::Text(detail::UpdateText::ConfigInit_Error);
    if (!message.empty()) {
        text += "\n";
        text += message;
    }
    return text;
}

CTask<std::string> SqliteMgr::Initialize() {
    engine::Preferences& preferences = engine::Device::Current().GetPreferences();
    ConfigMD5 = preferences.GetString(CONFIG_MD5);
    ConfigSourcesMD5 = preferences.GetString(CONFIG_SOURCES_MD5);
    DBPath = (engine::Device::Current().GetTemporaryCachePath() / std::string(ConfigDBName)).string();
    const bool useStreaming = streamingConfigSource && streamingConfigSource();
    SourcesPathURL = (useStreaming ? Settings::StreamingAssetsURL() : Settings::PersistentDataURL()) +
                     std::string(Settings::ConfigName);

    bool needCreate = false;
    // Without a stored digest there is nothing to check a file against, so the source is not
    // hashed. An old file may remain; the atomic store replaces it.
    if (ConfigMD5.empty()) {
        needCreate = true;
    } else {
        const bool sourceUnchanged = co_await MD5Utils::MD5FileURL(SourcesPathURL, ConfigSourcesMD5);
        std::error_code error;
        if (std::filesystem::exists(DBPath, error)) {
            std::string fileDigest;
            // A failed read leaves fileDigest empty. ConfigMD5 is not empty in this branch, so the
            // two differ and the file is rebuilt.
            try {
                fileDigest = MD5Utils::MD5File(DBPath);
            } catch (const std::exception& e) {
                CLog::Error(std::string("Config database unreadable: ") + e.what());
            }
            if (!sourceUnchanged || fileDigest != ConfigMD5) {
                needCreate = true;
                std::filesystem::remove(DBPath, error);
            }
        } else {
            needCreate = true;
        }
    }

    // createNewDBFile has already logged the cause, so the player gets the general text alone.
    if (needCreate && !co_await createNewDBFile()) co_return FailureText({});

    // A negative query budget becomes 0, which means no budget: -5 gives 0, 2000 stays 2000.
    try {
        // The database came from a server and hot-fix code queries it: read-only and defended.
        connection = std::make_shared<SQLiteConnection>(
            DBPath, SQLiteOpenFlags::ReadOnly, false,
            SQLiteDefenses{std::chrono::milliseconds(std::max(0, Settings::ConfigQueryBudgetMs))});
    } catch (const std::exception& e) {
        // Left to fault the task, the boot would wait forever under the update screen; the player
        // gets the failure text and the next start rebuilds.
        ConfigHaveUpdate();
        co_return FailureText(e.what());
    }

    // SQLite can open a damaged file without an error and report it only at the first read, so a
    // small query runs here.
    try {
        const auto count =
            connection->CreateCommand("select count(*) from sqlite_master").ExecuteScalar<std::int32_t>();
        // A zero-length file is a valid SQLite database without tables; it gives 0 here and counts
        // as a failure.
        if (count == 0) {
            ConfigHaveUpdate();
            co_return FailureText({});
        }
    } catch (const std::exception& e) {
        ConfigHaveUpdate();
        co_return FailureText(e.what());
    }
    co_return std::string();
}

CTask<bool> SqliteMgr::createNewDBFile() {
    engine::WebRequest request(SourcesPathURL);
    ApplyWebLimits(request, Settings::ConfigSourceMaxBytes);
    co_await request.Send();
    if (!request.GetError().empty()) {
        engine::Log::Error(request.GetError() + " URL:" + SourcesPathURL);
        co_return false;
    }

    engine::Preferences& preferences = engine::Device::Current().GetPreferences();
    const auto& source = request.GetData();
    preferences.SetString(CONFIG_SOURCES_MD5, MD5Utils::MD5ByteFile(source));
    try {
        const std::vector<std::uint8_t> database =
            ZipUtils::Decompress(source, 0, source.size(), MaxConfigBytes);
        // The file is stored before its digest. After a crash between the two, the old digest does
        // not match new contents, and the next start rebuilds.
        StoreFileAtomically(DBPath, database);
        ConfigMD5 = MD5Utils::MD5ByteFile(database);
        preferences.SetString(CONFIG_MD5, ConfigMD5);
    } catch (const std::exception& e) {
        // A source that is not a zlib stream, or too large, or a disk that refuses the file.
        engine::Log::Error(std::string("Config database not built from ") + SourcesPathURL + ": " + e.what());
        // The new source's digest is already stored, so an old file still on disk could pass as
        // current if CONFIG_MD5 stayed.
        ConfigHaveUpdate();
        co_return false;
    }
    co_return true;
}

void SqliteMgr::ConfigHaveUpdate() {
    if (engine::Device::IsOpen()) engine::Device::Current().GetPreferences().DeleteKey(CONFIG_MD5);
    ConfigMD5.clear();
}

void SqliteMgr::Dispose() {
    // Closed explicitly because other holders of the shared pointer may keep the object alive;
    // their later commands throw.
    if (connection) connection->Dispose();
    connection.reset();
}

}  // namespace Orn

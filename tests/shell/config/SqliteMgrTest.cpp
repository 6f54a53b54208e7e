/*
 * Checks the path from a compressed config source to an open database. SqliteMgr unpacks the
 * source into a file in the temporary cache, opens it, and keeps the digests of both in the
 * preferences to decide on the next start whether the file can be reused. The fixture runs the
 * asynchronous Initialize by stepping frames, and an empty result means success. Other tests cover
 * bad, oversized or missing sources, the statements the connection refuses, and the plain
 * SQLiteConnection wrapper.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <optional>

#include "engine/app/Device.h"
#include "engine/core/Log.h"
#include "engine/core/WholeFile.h"
#include "shell/app/Settings.h"
#include "shell/config/SqliteMgr.h"
#include "shell/tasks/CTaskMgr.h"
#include "shell/tasks/Tasks.h"
#include "shell/update/VersionCheckMgr.h"
#include "shell/update/codec/MD5Utils.h"
#include "shell/update/texts/VerCheckLang.h"
#include "tests/shell/update/UpdateTestSupport.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/engine/EngineFixture.h"
#include "tests/support/shell/SettingsSnapshot.h"

namespace Orn {
namespace {

namespace fs = std::filesystem;
using Tasks::CTask;

// Parameters live in the coroutine's frame; a lambda's captures would die with the temporary lambda.
CTask<> InitializeInto(SqliteMgr* sqlite, std::optional<std::string>* result) {
    *result = co_await sqlite->Initialize();
}

// Gives each test its own device directories and a new SqliteMgr. Tests first store a source, then
// call Initialize, and must call Dispose before they start the manager again.
class SqliteMgrTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        VerCheckLang::Unload();
        CTaskMgr::Create();
        sqlite = SqliteMgr::Create();
    }

    // The compressed source as the downloader stores it in the persistent data directory.
    void StoreSource(const std::string& bytes) { sandbox.WritePersistentData("Android/Config", bytes); }
    void StoreTables(const std::map<std::string, std::vector<std::string>>& tables) {
        StoreSource(testing::MakeConfigSource(tables, sandbox.Root() / "scratch.db"));
    }

    // Starts the coroutine and steps up to 2000 frames until it stores its result. The optional
    // separates "not finished" from the empty text that stands for success.
    std::string Initialize() {
        std::optional<std::string> result;
        Tasks::CTaskExtension::Run(InitializeInto(sqlite, &result));
        for (int i = 0; i < 2000 && !result; ++i) StepFrames(1);
        EXPECT_TRUE(result) << "Initialize did not finish";
        return result.value_or("<unfinished>");
    }
    // Inode and modification time: a rewrite replaces the file.
    std::pair<ino_t, std::int64_t> FileIdentity() const {
        struct stat info {};
        // A missing file yields {0, 0}, which differs from the identity of an existing file.
        if (::stat(sqlite->DBPath.c_str(), &info) != 0) return {0, 0};
        // Seconds are scaled to nanoseconds in 64 bits, so two writes within the same second can
        // still be told apart.
        return {info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
    }
    engine::Preferences& Prefs() { return engine::Device::Current().GetPreferences(); }

    engine::testing::DeviceSandbox sandbox;
    testing::SettingsSnapshot settings;
    engine::LogCapture log;
    SqliteMgr* sqlite = nullptr;
};

TEST_F(SqliteMgrTest, FirstStartBuildsSecondStartReusesChangedSourceRebuilds) {
    StoreTables({{"item", {"sword", "shield"}}});
    EXPECT_EQ(Initialize(), "");
    ASSERT_TRUE(sqlite->Connection());
    EXPECT_EQ(sqlite->Connection()->CreateCommand("select count(*) from item").ExecuteScalar<std::int32_t>(),
              2);
    // The first digest is of the unpacked database, the second of the compressed source; the next
    // start compares against them.
    EXPECT_EQ(Prefs().GetString("CONFIG_MD5"), MD5Utils::MD5File(sqlite->DBPath));
    EXPECT_EQ(Prefs().GetString("CONFIG_SOURCES_MD5"),
              MD5Utils::MD5File(Settings::PersistentDataPath() + "Config"));
    EXPECT_EQ(sqlite->DBPath, (engine::Device::Current().GetTemporaryCachePath() / "temp").string());
    const auto first = FileIdentity();

    // Second start, nothing changed: the same file is opened.
    sqlite->Dispose();
    EXPECT_FALSE(sqlite->Connection());
    EXPECT_EQ(Initialize(), "");
    // An unchanged inode and time prove that the file was reused and not rebuilt with equal
    // content.
    EXPECT_EQ(FileIdentity(), first);

    // The source changed without the downloader saying so: the digest check rebuilds.
    sqlite->Dispose();
    // ConfigHaveUpdate is deliberately not called here, so only the source's digest can reveal the
    // change.
    StoreTables({{"item", {"a", "b", "c"}}});
    EXPECT_EQ(Initialize(), "");
    EXPECT_EQ(sqlite->Connection()->CreateCommand("select count(*) from item").ExecuteScalar<std::int32_t>(),
              3);
}

TEST_F(SqliteMgrTest, TheDatabaseFromTheServerIsReadOnlyDefendedAndEveryQueryHasATimeBudget) {
    // Set before Initialize, and repeated in the refusal text expected below.
    Settings::ConfigQueryBudgetMs = 300;
    // The view's recursion has no stop condition, so a query that needs all its rows cannot end by
    // itself.
    StoreSource(testing::MakeConfigSource({{"item", {"a", "b"}}}, sandbox.Root() / "scratch.db",
                                          "create view endless as with recursive c(x) as (select 1 union all "
                                          "select x + 1 from c) select x from c"));
    // A second database outside the config, used to show that attach is refused; its bytes are
    // compared at the end.
    const fs::path secret = sandbox.Root() / "secret.db";
    {
        sqlite3* db = nullptr;
        sqlite3_open(secret.c_str(), &db);
        sqlite3_exec(db, "create table secret (token text); insert into secret values ('hunter2')", nullptr,
                     nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::string secretBefore = engine::ReadWholeFile(secret);
    EXPECT_EQ(Initialize(), "");
    SQLiteConnection& db = *sqlite->Connection();
    struct Attack {
        std::string sql;
        const char* refusal;
    };
    // Each statement is paired with a part of the error it must produce. The first two need every
    // row of the endless view, one to count and one to sort, so the time budget stops them. The
    // others are refused by authorization, and vacuum words its refusal differently.
    const Attack attacks[] = {
        {"select count(*) from endless", "query stopped: it ran over its time budget of 300 ms"},
        {"select x from endless order by x desc limit 1", "query stopped"},
        {"attach '" + secret.string() + "' as s", "not authorized"},
        {"detach main", "not authorized"},
        {"insert into item (value) values ('x')", "not authorized"},
        {"update item set value = 'x'", "not authorized"},
        {"delete from item", "not authorized"},
        {"create table t (x)", "not authorized"},
        {"drop view endless", "not authorized"},
        {"pragma writable_schema = 1", "not authorized"},
        {"pragma journal_mode = wal", "not authorized"},
        {"select load_extension('/tmp/nothing.so')", "not authorized"},
        {"vacuum", "authorization denied"},
        {"begin", "not authorized"},
    };
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.sql);
        const auto start = std::chrono::steady_clock::now();
        try {
            // Creating and running are both inside the try, since a refusal may come at either
            // point.
            db.CreateCommand(attack.sql).ExecuteQuery([](const SQLiteRow&) {});
            ADD_FAILURE() << "the statement ran";
        } catch (const SQLiteException& e) {
            EXPECT_NE(std::string(e.what()).find(attack.refusal), std::string::npos) << e.what();
        }
        // The limit is far above the 300 ms budget, leaving room for slow machines while still
        // catching a query that is not stopped.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    // Reading still works: tables, bound parameters, schema queries, bounded recursion.
    EXPECT_EQ(db.CreateCommand("select count(*) from item").ExecuteScalar<std::int32_t>(), 2);
    EXPECT_EQ(db.CreateCommand("select value from item where id = ?", {std::int64_t{2}})
                  .ExecuteScalar<std::string>(),
              "b");
    // ExecuteQuery returns the number of rows, and table_info gives one row per column, so the
    // table has two.
    EXPECT_EQ(db.CreateCommand("pragma table_info(item)").ExecuteQuery([](const SQLiteRow&) {}), 2u);
    EXPECT_EQ(
        db.CreateCommand("with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000) "
                         "select count(*) from c")
            .ExecuteScalar<std::int32_t>(),
        1000);
    // Rows are produced one by one, so the limit ends the query after three and the budget is not
    // reached.
    EXPECT_EQ(db.CreateCommand("select x from endless limit 3").ExecuteQuery([](const SQLiteRow&) {}), 3u);
    EXPECT_EQ(engine::ReadWholeFile(secret), secretBefore);
}

TEST_F(SqliteMgrTest, DownloaderUpdateAndClearedCacheForceARebuild) {
    StoreTables({{"item", {"a"}}});
    ASSERT_EQ(Initialize(), "");
    sqlite->Dispose();

    sqlite->ConfigHaveUpdate();
    // Dropping the stored digest is what makes the next start rebuild.
    EXPECT_FALSE(Prefs().HasKey("CONFIG_MD5"));
    StoreTables({{"item", {"a", "b"}}});
    EXPECT_EQ(Initialize(), "");
    EXPECT_EQ(sqlite->Connection()->CreateCommand("select count(*) from item").ExecuteScalar<std::int32_t>(),
              2);
    sqlite->Dispose();

    // The database lives in this directory but the digests live in the preferences, so the stored
    // digests survive and Initialize has to notice that the file itself is gone.
    fs::remove_all(engine::Device::Current().GetTemporaryCachePath());
    fs::create_directories(engine::Device::Current().GetTemporaryCachePath());
    EXPECT_EQ(Initialize(), "");
    EXPECT_TRUE(fs::exists(sqlite->DBPath));
}

// Each source fails at a different stage. Only the bytes that unpack correctly but are not a
// database get as far as being opened, so only there does an error message follow the general
// failure text.
TEST_F(SqliteMgrTest, BadSourcesEndInTheFailureTextAndClearTheDigest) {
    const std::string failure = VerCheckLang::ConfigInit_Error();
    struct Case {
        const char* name;
        std::string source;
        bool withMessage;  // the probe's error follows the text
    };
    const std::vector<Case> cases = {
        {"no tables", testing::MakeConfigSource({}, sandbox.Root() / "s.db"), false},
        {"not zlib", "plain bytes, not a stream", false},
        {"zlib but not SQLite",
         [] {
             // Compressing 4096 equal bytes gives a valid zlib stream, so unpacking succeeds and
             // the failure moves on to SQLite.
             const std::string junk(4096, 'j');
             const auto packed = ZipUtils::Compress(std::span<const std::uint8_t>(
                 reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()));
             return std::string(packed.begin(), packed.end());
         }(),
         true},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sqlite->Dispose();
        // Clears what an earlier round may have stored, so the check at the end of the loop
        // concerns this source alone.
        Prefs().DeleteKey("CONFIG_MD5");
        StoreSource(c.source);
        const std::string result = Initialize();
        EXPECT_TRUE(result.starts_with(failure)) << result;
        // A result longer than the failure text means that a message was appended.
        EXPECT_EQ(result.size() > failure.size(), c.withMessage) << result;
        EXPECT_FALSE(Prefs().HasKey("CONFIG_MD5"));
    }
}

TEST_F(SqliteMgrTest, OversizedDatabaseIsRefusedByTheOutputLimit) {
    // One value of 20000 characters makes the unpacked database larger than the 4096 bytes allowed
    // below, although it compresses to very little.
    StoreTables({{"item", {std::string(20000, 'x')}}});
    const std::size_t saved = SqliteMgr::MaxConfigBytes;
    SqliteMgr::MaxConfigBytes = 4096;
    const std::string result = Initialize();
    // The limit is static, so it is put back before the checks and later tests see the normal
    // value.
    SqliteMgr::MaxConfigBytes = saved;
    EXPECT_EQ(result, VerCheckLang::ConfigInit_Error());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Config database not built"));
    // A refused build must not leave a partial file that a later start could open.
    EXPECT_FALSE(fs::exists(sqlite->DBPath));
}

TEST_F(SqliteMgrTest, MissingSourceLogsItsUrl) {
    // No source was stored, so reading it fails; the log must name the URL that was tried.
    const std::string result = Initialize();
    EXPECT_EQ(result, VerCheckLang::ConfigInit_Error());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, " URL:" + sqlite->SourcesPathURL));
    EXPECT_FALSE(sqlite->Connection());
}

TEST_F(SqliteMgrTest, SourceFollowsTheCurrentManifest) {
    auto* check = VersionCheckMgr::Create();
    check->IsUseStreamingConfig = true;
    const std::string source = testing::MakeConfigSource({{"t", {"x"}}}, sandbox.Root() / "s.db");
    // Only the streaming copy exists, so a successful start proves that the flag moved the source
    // there.
    sandbox.WriteStreamingAsset("Android/Config", source);
    EXPECT_EQ(Initialize(), "");
    EXPECT_EQ(sqlite->SourcesPathURL, Settings::StreamingAssetsURL() + "Config");
}

TEST(SQLiteConnectionTest, CommandsBindArgumentsAndMapRows) {
    // The process id keeps test runs going on at the same time from sharing a file.
    const fs::path file = fs::temp_directory_path() / ("orn-sqlite-" + std::to_string(::getpid()) + ".db");
    fs::remove(file);
    {
        // The writing connection ends with this block, before the file is opened read-only.
        SQLiteConnection db(file.string(), SQLiteOpenFlags::ReadWrite | SQLiteOpenFlags::Create);
        db.CreateCommand("create table item (id integer, name text, price real)").ExecuteNonQuery();
        // The prices are 1.5, 3.0 and 4.5. The query below keeps ids 2 and 3, so items[1] is id 3
        // with 4.5.
        for (int i = 1; i <= 3; ++i)
            db.CreateCommand("insert into item values (?, ?, ?)",
                             {std::int64_t{i}, "n" + std::to_string(i), i * 1.5})
                .ExecuteNonQuery();
    }
    SQLiteConnection db(file.string(), SQLiteOpenFlags::ReadOnly);
    struct Item {
        std::int64_t id;
        std::string name;
        double price;
    };
    const auto items =
        db.Query<Item>("select id, name, price from item where id >= ? order by id", {std::int64_t{2}},
                       [](const SQLiteRow& row) {
                           // Columns can be found by name or by position, counted from 0 in the
                           // order of the select list.
                           return Item{row.GetInt64(row.ColumnIndex("id")), row.GetText(1), row.GetDouble(2)};
                       });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].name, "n2");
    EXPECT_DOUBLE_EQ(items[1].price, 4.5);
    // A scalar query without a row yields the type's empty value and does not throw.
    EXPECT_EQ(db.CreateCommand("select name from item where id = 9").ExecuteScalar<std::string>(), "");
    EXPECT_THROW(db.CreateCommand("insert into item values (9, 'x', 1)").ExecuteNonQuery(), SQLiteException)
        << "read-only";
    // The statement is checked when the command is created, so an unknown table throws before
    // anything is executed.
    EXPECT_THROW(db.CreateCommand("select * from missing"), SQLiteException);
    db.Dispose();
    EXPECT_THROW(db.CreateCommand("select 1"), SQLiteException);
    fs::remove(file);
}

}  // namespace
}  // namespace Orn

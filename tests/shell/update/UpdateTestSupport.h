#pragma once
// Shared set-up of the hot-update suites: a device sandbox, the managers the check needs, a
// fault-injecting HTTP server with a resource folder, and helpers that build server content
// (files, manifests, version records, compressed configuration databases).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/Device.h"
#include "engine/core/Log.h"
#include "engine/core/WholeFile.h"
#include "shell/assets/AssetBundleManager.h"
#include "shell/config/SqliteMgr.h"
#include "shell/tasks/CTaskMgr.h"
#include "shell/tasks/Tasks.h"
#include "shell/update/VersionCheckMgr.h"
#include "shell/update/codec/MD5Utils.h"
#include "shell/update/codec/ZipUtils.h"
#include "shell/update/texts/VerCheckLang.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/engine/EngineFixture.h"
#include "tests/support/http/HttpTestServer.h"
#include "tests/support/shell/SettingsSnapshot.h"

namespace Orn::test {

namespace fs = std::filesystem;

inline std::string Bytes(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : out) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

inline std::string Md5(std::string_view bytes) {
    return MD5Utils::MD5ByteFile(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Runs the whole version check and raises the flag once it has returned. Parameters live in the
// coroutine's frame; a lambda's captures would die with the temporary lambda.
inline Tasks::CTask<> CheckThenFlag(VersionCheckMgr* mgr, bool* checked) {
    co_await mgr->Check();
    *checked = true;
}

// A SQLite database with one table per entry of `tables` (name -> rows of (id, text)), compressed as
// the configuration source is shipped. No tables gives a valid database without schema objects.
// `extraSql` runs after the tables are made (views, a crafted schema).
inline std::string MakeConfigSource(const std::map<std::string, std::vector<std::string>>& tables,
                                    const fs::path& scratch, const std::string& extraSql = {}) {
    fs::remove(scratch);
    sqlite3* db = nullptr;
    sqlite3_open(scratch.c_str(), &db);
    for (const auto& [name, rows] : tables) {
        sqlite3_exec(db, ("create table " + name + " (id integer primary key, value text)").c_str(), nullptr,
                     nullptr, nullptr);
        for (const auto& row : rows)
            sqlite3_exec(db, ("insert into " + name + " (value) values ('" + row + "')").c_str(), nullptr,
                         nullptr, nullptr);
    }
    if (!extraSql.empty()) sqlite3_exec(db, extraSql.c_str(), nullptr, nullptr, nullptr);
    // A database without tables is only written out once something touches its header.
    sqlite3_exec(db, "pragma user_version = 1", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    const std::string plain = engine::ReadWholeFile(scratch);
    fs::remove(scratch);
    const auto packed = ZipUtils::Compress(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
    return std::string(packed.begin(), packed.end());
}

class UpdateTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        AssetBundles::AssetBundleManager::Reset();
        VerCheckLang::Unload();
        serverRoot = sandbox.Root() / "server";
        fs::create_directories(serverRoot);
        server.ServeDirectory(serverRoot);
        Settings::HTTPServerURL = server.BaseUrl();
        Settings::IsSimulationWebServer = true;
        Settings::IsCDN = true;
        CTaskMgr::Create();
        mgr = VersionCheckMgr::Create();
        sqlite = SqliteMgr::Create();
    }
    void TearDown() override {
        server.Stop();
        AssetBundles::AssetBundleManager::Reset();
        EngineTest::TearDown();
    }

    // Steps frames of `dt` seconds (sleeping a moment between them so that the server's threads
    // answer) until `done`; false after 20 s of real time.
    template <class Done>
    bool Pump(Done done, float dt = 0.0f) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            StepFrames(1, dt);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        return true;
    }

    // Server content: the file under the server folder, listed in the server's manifest.
    void ServeFile(const std::string& name, const std::string& bytes) {
        const fs::path file = serverRoot / name;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        serverFiles[name] = bytes;
    }
    // Writes the server's "ABFiles.txt" (3-field form) for every served file.
    void WriteServerManifest(int version) {
        std::string text = std::to_string(version) + "|data\n";
        for (const auto& [name, bytes] : serverFiles)
            text += name + "|" + Md5(bytes) + "|" + std::to_string(bytes.size()) + "\n";
        std::ofstream(serverRoot / "ABFiles.txt", std::ios::binary) << text;
    }
    void ServeVersion(int resVersion, const std::string& extra = {}) {
        server.SetBody("/Version_Android.txt",
                       "{\"Platform\":\"Android\",\"AppVersion\":\"1.0.0\",\"ResVersion\":" +
                           std::to_string(resVersion) + ",\"ResURL\":\"" + server.BaseUrl() + "\"" + extra +
                           "}");
    }
    void ServeConfig(const std::map<std::string, std::vector<std::string>>& tables = {{"item", {"a", "b"}}}) {
        ServeFile("Config", MakeConfigSource(tables, sandbox.Root() / "scratch.db"));
    }

    fs::path Persistent() const { return Settings::PersistentDataPath(); }
    std::string ReadPersistent(const std::string& name) const {
        return engine::ReadWholeFile(Persistent() / name);
    }

    // Runs Check as a root and steps until the check completed or a dialog is waiting.
    void StartCheck() { Tasks::CTaskExtension::Run(mgr->Check()); }
    bool PumpUntilDialogOrComplete(float dt = 0.05f) {
        const int dialogs = mgr->dialogCount;
        return Pump([&] { return mgr->isUpdateCheckComplete || mgr->dialogCount != dialogs; }, dt);
    }

    engine::test::DeviceSandbox sandbox;
    SettingsSnapshot settings;
    engine::test::HttpTestServer server;
    engine::LogCapture log;
    fs::path serverRoot;
    std::map<std::string, std::string> serverFiles;
    VersionCheckMgr* mgr = nullptr;
    SqliteMgr* sqlite = nullptr;
};

}  // namespace Orn::test

// Crash safety and soak of the hot update against the real development server (orn serve's code):
// a child device runs the update, is killed with SIGKILL at random moments and restarted until it
// converges. Checked after every kill: no file under its final name is truncated or wrong, and no
// file that had been stored before a kill is fetched again afterwards.
//
// The suite's runs are short; scripts/crash_update.sh runs the long forms (hundreds of files, fifty
// kills) through the environment variables read below.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "apps/orn/Serve.h"
#include "engine/core/WholeFile.h"
#include "shell/update/codec/MD5Utils.h"
#include "shell/update/codec/ZipUtils.h"
#include "tests/support/http/HttpTestServer.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

int EnvInt(const char* name, int fallback) {
    // An unset variable gives the fallback. A set one goes through atoi, so text without a leading
    // number counts as 0 rather than as the fallback.
    const char* value = std::getenv(name);
    return value ? std::atoi(value) : fallback;
}

std::string Md5(std::string_view bytes) {
    return Orn::MD5Utils::MD5ByteFile(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// A one-table database, compressed as the configuration source ships.
std::string ConfigSource() {
    const fs::path scratch =
        fs::temp_directory_path() / ("orn-crash-config-" + std::to_string(::getpid()) + ".db");
    // A file left by an earlier process with the same id would already contain the table, so it is
    // removed first.
    fs::remove(scratch);
    sqlite3* db = nullptr;
    sqlite3_open(scratch.c_str(), &db);
    sqlite3_exec(
        db, "create table item (id integer primary key, name text); insert into item (name) values ('a')",
        nullptr, nullptr, nullptr);
    // The database is closed before its bytes are read, so the copy is taken from a file that
    // SQLite no longer holds open.
    sqlite3_close(db);
    const std::string plain = engine::ReadWholeFile(scratch);
    fs::remove(scratch);
    const auto packed = Orn::ZipUtils::Compress(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
    return std::string(packed.begin(), packed.end());
}

class CrashSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test runs that share the temporary folder apart.
        root = fs::temp_directory_path() / ("orn-crash-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root / "server");
        fs::create_directories(root / "device");
    }
    void TearDown() override {
        // After a failure the folder stays, with the children's logs and the device's files, for
        // inspection.
        if (!HasFailure()) fs::remove_all(root);
    }

    // `count` files of 1 KiB to `maxKiB` KiB in a few folders, a configuration database and the
    // manifest and version record.
    void MakeServer(int count, int maxKiB) {
        // The fixed seed gives the same file sizes and contents on every run, so only the moments
        // of the kills vary.
        std::mt19937 random(42);
        std::string manifest = "7|crash\n";
        for (int i = 0; i < count; ++i) {
            // Names are spread over seven folders: file 9 becomes res/d2/f9.bundle.
            const std::string name = "res/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".bundle";
            std::string bytes(1024 * (1 + random() % maxKiB), '\0');
            for (auto& c : bytes) c = static_cast<char>(random());
            Serve(name, bytes);
        }
        // Has to come before the loop below, which lists in the manifest whatever `files` holds by
        // then.
        Serve("Config", ConfigSource());
        for (const auto& [name, bytes] : files)
            manifest += name + "|" + Md5(bytes) + "|" + std::to_string(bytes.size()) + "\n";
        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the server starts.
        std::ofstream(root / "server" / "ABFiles.txt", std::ios::binary) << manifest;
        // The signature is made from the same string that was written, so any later change to the
        // manifest text needs a new signature.
        std::ofstream(root / "server" / "ABFiles.txt.sig")
            << engine::test::DevelopmentManifestSignature(manifest);
        std::ofstream(root / "server" / "Version.json")
            << R"({"Platform":"Android","AppVersion":"1.0","ResVersion":7})";
    }
    void Serve(const std::string& name, const std::string& bytes) {
        fs::create_directories((root / "server" / name).parent_path());
        std::ofstream(root / "server" / name, std::ios::binary) << bytes;
        // Keeps the exact bytes as the reference for the manifest, for the check of stored files
        // and for the byte totals. The manifest, its signature and the version record are written
        // without Serve and therefore do not count as files.
        files[name] = bytes;
    }

    pid_t StartChild(int run) {
        const std::string child = ORN_UPDATE_CHILD;
        const std::string device = (root / "device").string();
        const std::string url = server->BaseUrl();
        const std::string log = (root / ("child-" + std::to_string(run) + ".log")).string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The order matters: opening stderr creates and empties the log, and stdout then opens the
        // existing file for appending. The other way round, stdout could find no file, or its
        // output could be cut off.
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_APPEND, 0644);
        // The child receives the device folder and the server's URL as its two arguments. The
        // pointers refer to the local strings above, which must live until posix_spawn returns;
        // the null ends the list.
        std::vector<char*> args{const_cast<char*>(child.c_str()), const_cast<char*>(device.c_str()),
                                const_cast<char*>(url.c_str()), nullptr};
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, child.c_str(), &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0) << "cannot start " << child;
        return pid;
    }

    fs::path Persistent() const { return root / "device" / "data" / "Android"; }

    // Files stored under their final names; every one must be complete and correct.
    std::set<std::string> StoredFiles() {
        std::set<std::string> stored;
        // A child killed early may not have created the folder yet, which simply means that
        // nothing is stored.
        if (!fs::exists(Persistent())) return stored;
        for (const auto& entry : fs::recursive_directory_iterator(Persistent())) {
            if (!entry.is_regular_file()) continue;
            const std::string name = fs::relative(entry.path(), Persistent()).generic_string();
            // Unfinished downloads may exist under a .tmp name. The manifest is not in `files`,
            // and RunWithKills checks it separately at the end.
            if (name.ends_with(".tmp") || name == "ABFiles.txt") continue;
            const auto it = files.find(name);
            EXPECT_NE(it, files.end()) << "unexpected file " << name;
            if (it == files.end()) continue;
            const std::string bytes = engine::ReadWholeFile(entry.path());
            // Comparing sizes first makes a cut-off file recognisable in the report; the digest
            // then finds wrong content of the right length.
            EXPECT_EQ(bytes.size(), it->second.size()) << name << " is truncated under its final name";
            EXPECT_EQ(Md5(bytes), Md5(it->second)) << name;
            stored.insert(name);
        }
        return stored;
    }

    // Kills the child `kills` times at random moments, restarts it, then lets it finish.
    void RunWithKills(int kills, int minMs, int maxMs) {
        std::mt19937 random(EnvInt("ORN_CRASH_SEED", 5));
        std::map<std::string, std::uint64_t> finishedBefore;  // file -> request sequence at the kill
        for (int k = 0; k < kills; ++k) {
            const pid_t pid = StartChild(k);
            // The wait lies from minMs up to but not including maxMs, so 100 and 700 give 100 to
            // 699 ms. maxMs must be greater than minMs, or the remainder would divide by zero.
            std::this_thread::sleep_for(std::chrono::milliseconds(minMs + random() % (maxMs - minMs)));
            ::kill(pid, SIGKILL);
            // The status is collected before anything is inspected, so the child is gone and no
            // longer changes the files being read.
            int status = 0;
            ::waitpid(pid, &status, 0);
            // Marks the boundary between requests recorded up to this kill and those of later
            // runs.
            const std::uint64_t sequence =
                server->Requests().empty() ? 0 : server->Requests().back().sequence;
            const auto stored = StoredFiles();
            // emplace keeps an existing entry, so a file retains the number from the first kill at
            // which it was found stored. Fetches after any later kill are then caught as well.
            for (const auto& name : stored) finishedBefore.emplace(name, sequence);
            std::cout << "[ kill " << k << "   ] " << stored.size() << " of " << files.size()
                      << " files stored" << std::endl;
            // A killed child does not count as exited, so this stops the loop only when the update
            // completed by itself. The final run below still follows and has to succeed on a
            // finished device.
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0) break;  // finished before the kill
        }
        const pid_t pid = StartChild(kills);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the last run did not converge; see " << (root / ("child-" + std::to_string(kills) + ".log"));

        EXPECT_EQ(StoredFiles().size(), files.size());
        const std::string manifest = engine::ReadWholeFile(Persistent() / "ABFiles.txt");
        EXPECT_TRUE(manifest.starts_with("7|crash\n")) << "final manifest with the server's version";
        for (const auto& request : server->Requests()) {
            const std::string name = request.path.substr(1);
            const auto finished = finishedBefore.find(name);
            // Request paths begin with a slash and file names do not, hence the substr above. If a
            // file was stored when the last request was number 40, a request for it numbered 41 or
            // more is a failure.
            if (finished != finishedBefore.end() && request.sequence > finished->second) {
                ADD_FAILURE() << name << " was stored before a kill and fetched again (request #"
                              << request.sequence << ")";
            }
        }
        std::size_t requests = 0, ranged = 0;
        for (const auto& request : server->Requests()) {
            // contains adds 1 or 0, so requests for the manifest, its signature or the version
            // record are left out. Status 206 is HTTP's partial content, the answer to a range
            // request.
            requests += files.contains(request.path.substr(1));
            ranged += request.status == 206;
        }
        std::uint64_t release = 0;
        for (const auto& [name, bytes] : files) release += bytes.size();
        const std::uint64_t sent = server->FileBytesSent();
        std::cout << "[ crash    ] " << files.size() << " files, " << kills << " kills, " << requests
                  << " file requests (" << ranged << " resumed with a range), " << sent
                  << " bytes sent for a release of " << release << " bytes ("
                  << static_cast<double>(sent) / static_cast<double>(release) << "x)" << std::endl;
        // Interrupted files are continued, not fetched again from byte 0: what the kills cost is
        // only what was in flight at each kill.
        if (kills > 0) {
            EXPECT_GT(ranged, 0u) << "no interrupted download was resumed";
        }
        // Allows half the release size on top for repeated bytes: a release of 4,000,000 bytes
        // must be served with fewer than 6,000,000.
        EXPECT_LT(sent, release + release / 2) << "interrupted downloads were fetched again whole";
    }

    fs::path root;
    std::map<std::string, std::string> files;
    // Set by each test after MakeServer and started before RunWithKills, because StartChild asks
    // it for the URL.
    std::unique_ptr<orn::DevServer> server;
};

TEST_F(CrashSafetyTest, KilledUpdatesConvergeWithoutTornOrRefetchedFiles) {
    MakeServer(EnvInt("ORN_CRASH_FILES", 80), 96);
    orn::ServeOptions options;
    options.folder = root / "server";
    // Port 0 lets the system pick a free port, which the child learns through BaseUrl.
    options.port = 0;
    // Slow enough that kills land in the middle of transfers.
    options.throttle = static_cast<std::uint64_t>(EnvInt("ORN_CRASH_THROTTLE", 512 << 10));
    server = std::make_unique<orn::DevServer>(options);
    server->Start();
    RunWithKills(EnvInt("ORN_CRASH_KILLS", 6), EnvInt("ORN_CRASH_MIN_MS", 100),
                 EnvInt("ORN_CRASH_MAX_MS", 700));
}

TEST_F(CrashSafetyTest, SoakWithAFifthOfRequestsFailingCompletes) {
    MakeServer(EnvInt("ORN_SOAK_FILES", 60), 64);
    orn::ServeOptions options;
    options.folder = root / "server";
    options.port = 0;
    options.failRate = 0.2;
    options.stall = std::chrono::milliseconds(300);
    options.seed = static_cast<std::uint64_t>(EnvInt("ORN_CRASH_SEED", 5));
    server = std::make_unique<orn::DevServer>(options);
    server->Start();
    // With no kills the loop and the resume check are skipped, so one child must get through all
    // the failures alone. The 1 and 2 go unused, but the byte allowance still applies.
    RunWithKills(0, 1, 2);
    std::size_t faulted = 0;
    // A fault of "-" marks a request that was served normally. At least one other value is
    // required, or the soak would have passed without meeting a failure.
    for (const auto& request : server->Requests()) faulted += request.fault != "-";
    EXPECT_GT(faulted, 0u);
    std::cout << "[ soak     ] faulted requests: " << faulted << std::endl;
}

}  // namespace

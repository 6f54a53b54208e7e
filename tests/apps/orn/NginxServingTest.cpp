// The production recipe, run for real: nginx with docs/nginx/orn-site.conf serves a packed release and
// its version record, and the shell updates from it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "apps/orn/Play.h"
#include "tests/apps/orn/DemoBuild.h"
#include "tests/support/files/TempFolder.h"

// Runs a private nginx from the documented site file, with only its listen and root lines
// rewritten, and lets the shell update itself from it. FreePort supplies the port, Nginx writes
// the configuration, starts the child and polls with Accepts until it answers, and its destructor
// stops it again. The test moves the packed release under the web root first, then starts the
// server, because the version record it writes next needs the server's base URL. Play then runs
// inside the test process, and the device's file list and the access log show what was fetched.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Binding to port 0 makes the system pick a port, and getsockname reads which one it was. The
// socket is closed before returning because nginx has to bind the number itself, so nothing holds
// the port in between.
int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// True when a connection to the loopback port succeeds; it is closed at once without sending
// anything. Any listener on that port counts, not just the child.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// The first executable candidate wins. The result points to a string literal, so it stays valid
// after the return; nullptr means none was found.
const char* FindNginx() {
    for (const char* candidate : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"})
        if (::access(candidate, X_OK) == 0) return candidate;
    return nullptr;
}

// Owns one child process for its lifetime. FindNginx() must have found a program before one is
// constructed, since the constructor turns its result into a std::string.
class Nginx {
public:
    Nginx(const fs::path& prefix, const fs::path& root, int port) : port(port) {
        std::string site = orn::test::ReadTextOrEmpty(fs::path(ORN_SOURCE_DIR) / "docs/nginx/orn-site.conf");
        // Each listen directive is replaced up to its semicolon, whatever address or options it
        // had, so the instance answers on the loopback interface alone and needs no privileged
        // port.
        site = std::regex_replace(site, std::regex(R"(listen [^;]*;)"),
                                  "listen 127.0.0.1:" + std::to_string(port) + ";");
        site = std::regex_replace(site, std::regex(R"(root [^;]*;)"), "root " + root.string() + ";");
        // nginx does not create the folder of its log files, so it has to exist before the start.
        fs::create_directories(prefix / "logs");
        std::ofstream(prefix / "orn-site.conf") << site;
        std::ofstream conf(prefix / "nginx.conf");
        // Only the process-level settings a private instance needs; everything about serving comes
        // from the documented file.
        if (::geteuid() == 0) conf << "user root;\n";
        // With "daemon off" the spawned process stays the master instead of forking away, so pid
        // is the process that the destructor signals and waits for.
        conf << "daemon off;\nmaster_process on;\nworker_processes 1;\npid "
             << (prefix / "nginx.pid").string() << ";\nerror_log " << (prefix / "logs/error.log").string()
             << " warn;\nevents {}\nhttp {\n"
             << "  access_log " << (prefix / "logs/access.log").string() << ";\n";
        // The built-in temporary folders may not be writable for the user running the test, so all
        // five are moved under the prefix.
        for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf << "  " << temp << "_temp_path " << (prefix / temp).string() << ";\n";
        conf << "  include " << (prefix / "orn-site.conf").string() << ";\n}\n";
        // Flushes the text to disk before nginx reads it; the stream would otherwise still be open
        // during the spawn.
        conf.close();
        const std::string prefixArg = prefix.string() + "/";
        const std::string confArg = (prefix / "nginx.conf").string();
        std::vector<std::string> args{FindNginx(), "-p", prefixArg, "-c", confArg};
        // Holds bare pointers into the strings of args, which therefore must stay unchanged until
        // the spawn returns; the closing nullptr marks the end of the list.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns an error number rather than setting errno. A pid of 0 then stands
        // for "no process" in the wait below, in Running and in the destructor.
        if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid = 0;
        // Waits until the port answers, for at most 100 pauses of 50 ms, about 5 seconds. Running
        // out of tries raises no error here; the caller has to ask Running().
        for (int i = 0; i < 100 && pid && !Accepts(port); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        errorLog = prefix / "logs/error.log";
        accessLog = prefix / "logs/access.log";
    }
    // SIGQUIT asks nginx for a graceful stop, and waitpid both reaps the child and holds the test
    // until it is gone.
    ~Nginx() {
        if (pid) {
            ::kill(pid, SIGQUIT);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
    // Connects anew instead of trusting pid, because a child that was spawned but rejected its
    // configuration has a pid and no listener.
    bool Running() const { return pid && Accepts(port); }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    fs::path errorLog, accessLog;

private:
    pid_t pid = 0;
    int port;
};

TEST(NginxServingTest, TheDocumentedSiteServesAFullHotUpdate) {
    if (!FindNginx()) GTEST_SKIP() << "nginx is not installed (scripts/deps.sh installs it)";
    engine::test::TempFolder folder{"nginx"};
    const fs::path www = folder / "www";
    // rename does not create missing parents, so res must exist before the packed folder is moved
    // to res/2.
    fs::create_directories(www / "res");
    orn::test::DemoBuild demo = orn::test::BuildDemo(folder.Path());
    fs::rename(demo.server, www / "res/2");

    const int port = FreePort();
    Nginx nginx(folder / "nginx", www, port);
    ASSERT_TRUE(nginx.Running()) << orn::test::ReadTextOrEmpty(nginx.errorLog);
    // The record as docs/serving.md writes it: the packed Version.json with the release folder's URL.
    std::string record = orn::test::ReadTextOrEmpty(www / "res/2/Version.json");
    // Fills in the address under which the release folder is served; this pattern matches only a
    // ResURL that is null without a space after the colon, and other text passes through
    // unchanged.
    record = std::regex_replace(record, std::regex(R"("ResURL":null)"),
                                "\"ResURL\":\"" + nginx.BaseUrl() + "res/2/\"");
    // The shell asks for /Version, as the access log is checked to show, while the file has this
    // name, so the site file has to map one to the other.
    std::ofstream(www / "Version_Android.txt") << record;

    std::ostringstream console;
    orn::PlayOptions o;
    o.device = folder / "device";
    o.package = demo.package;
    o.server = nginx.BaseUrl();
    o.untilStarted = true;
    // Nobody is there to press a button, so dialogs get a fixed answer.
    o.answer = orn::DialogAnswer::Confirm;
    o.fps = 240;
    o.timeout = 60;
    o.log = folder / "play.log";
    o.out = &console;
    const orn::PlayResult result = orn::Play(o);
    ASSERT_EQ(result.exitCode, 0) << result.reason << "\n"
                                  << console.str() << orn::test::ReadTextOrEmpty(*o.log)
                                  << orn::test::ReadTextOrEmpty(nginx.errorLog);
    // rfind with position 0 can match only at the start, so this is a prefix test: "2|..." passes
    // and "12|..." does not. An absent file reads as empty and fails as well.
    EXPECT_EQ(orn::test::ReadTextOrEmpty(folder / "device/data/Android/ABFiles.txt").rfind("2|", 0), 0u);
    const std::string access = orn::test::ReadTextOrEmpty(nginx.accessLog);
    EXPECT_NE(access.find("GET /Version?v="), std::string::npos) << access;
    EXPECT_NE(access.find("GET /res/2/Config"), std::string::npos) << access;
}

}  // namespace

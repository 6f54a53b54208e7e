/*
 * Tests a development file server over real loopback connections: what it serves, which paths it
 * refuses, how it answers ranges and version queries, and how its injected faults look to a
 * client. The fixture fills a folder of its own, starts a server on it, and fetches through the
 * engine's web request, which has to be polled until it is done. A raw socket client takes over
 * where the request head itself is unusual or left incomplete. Some tests also read the server's
 * request log, which gains an entry for every fetch they made.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "apps/orn/Serve.h"
#include "engine/net/WebRequest.h"

namespace orn {
namespace {

namespace fs = std::filesystem;

class ServeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder / "ui");
        Write("ABFiles.txt", "3|d\nui/main|abc|5\n");
        Write("ui/main", std::string(300000, 'm'));
    }
    void TearDown() override { fs::remove_all(folder); }
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }

    // Folder and port are overwritten whatever the caller passed, so a test can only vary the
    // other options. Port 0 lets the system pick a free port, which is why addresses must come
    // from BaseUrl() or Port(). The returned reference lasts until the next Start() or a reset of
    // the server.
    DevServer& Start(ServeOptions options = {}) {
        options.folder = folder;
        options.port = 0;
        server = std::make_unique<DevServer>(options);
        server->Start();
        return *server;
    }

    struct Reply {
        std::string error;
        long status = 0;
        std::string body;
    };
    // Expects a path without a leading slash, since BaseUrl() already ends in one: "ui/main" is
    // logged as "/ui/main".
    Reply Get(const std::string& path) {
        engine::WebRequest request(server->BaseUrl() + path);
        request.Send();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The transfer is driven by polling on this thread, so the loop must keep calling Poll()
        // while it waits. After 20 s it gives up, and the reply then holds whatever the request
        // has reached.
        while (!request.IsDone() && std::chrono::steady_clock::now() < end) {
            engine::WebRequest::Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {request.GetError(), request.GetResponseCode(), request.GetText()};
    }

    // The process id keeps test processes that run at the same time out of each other's folders.
    fs::path folder = fs::temp_directory_path() / ("orn-serve-" + std::to_string(::getpid()));
    std::unique_ptr<DevServer> server;
};

TEST_F(ServeTest, ServesFilesWholeAndRefusesPathsOutsideTheFolder) {
    Start();
    const Reply file = Get("ui/main");
    EXPECT_EQ(file.error, "");
    EXPECT_EQ(file.body, std::string(300000, 'm'));
    EXPECT_EQ(Get("ABFiles.txt").body, "3|d\nui/main|abc|5\n");
    EXPECT_EQ(Get("missing").status, 404);
    EXPECT_EQ(Get("ui/../../etc/passwd").status, 404);
    // Refused requests are logged too: two files, one missing name and one path leading upwards
    // make four entries.
    const auto log = server->Requests();
    ASSERT_EQ(log.size(), 4u);
    // Thirty characters reach just into the size field, so "3000" is the start of 300000; what
    // follows in the line is left unchecked.
    EXPECT_EQ(FormatRequestLine(log[0]).substr(0, 30), "serve #1 GET /ui/main 200 3000");
}

// A download resumed with a range gets the rest of the file as 206, and a range past the end 416;
// the file then holds exactly the served file.
TEST_F(ServeTest, RangeRequestsAreAnsweredWith206Or416) {
    std::string content(300000, '\0');
    // The term i * 7 alone would repeat every 256 bytes once cut to a char. Adding i / 251 shifts
    // each repetition, so a piece written at an offset wrong by 256 would not match.
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 251);
    Write("ui/main", content);
    Start();
    const fs::path partial = folder / "partial";
    struct Case {
        std::uint64_t from;
        long status;
        bool complete;
    };
    // With 300000 bytes in the file, the first case leaves 176544 bytes to fetch and the second
    // just the last byte, 299999. The third starts exactly at the size, where no byte is left, and
    // so gets 416.
    for (const Case c : {Case{123456, 206, true}, Case{299999, 206, true}, Case{300000, 416, false}}) {
        SCOPED_TRACE(c.from);
        // The partial file starts out with the bytes before the offset, as an interrupted download
        // would have left them. It is truncated for every case, so nothing of the previous one
        // remains.
        std::ofstream(partial, std::ios::binary | std::ios::trunc) << content.substr(0, c.from);
        engine::WebRequest request(server->BaseUrl() + "ui/main");
        request.SetDownloadFile(partial, c.from);
        request.Send();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!request.IsDone() && std::chrono::steady_clock::now() < end) {
            engine::WebRequest::Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(request.GetResponseCode(), c.status) << request.GetError();
        if (c.complete) {
            EXPECT_EQ(request.GetError(), "");
            std::ifstream in(partial, std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
            // Counts just the bytes of this transfer, not those already in the partial file.
            EXPECT_EQ(request.GetDownloadedBytes(), content.size() - c.from);
        }
    }
}

TEST_F(ServeTest, VersionEndpointAnswersThePlatformsRecordWithItsOwnAddress) {
    Write("Version.json",
          R"([{"Platform":"iOS","ResVersion":9},{"Platform":"Android","ResVersion":3,"AppVersion":"1.0"}])");
    Start();
    // Both forms must pick the Android record out of the array, although the query spells the
    // platform in lower case and the record does not.
    for (const std::string path : {"Version?v=1.0&pf=android&ch=x", "Version_Android.txt"}) {
        SCOPED_TRACE(path);
        const auto record = nlohmann::json::parse(Get(path).body);
        EXPECT_EQ(record["ResVersion"], 3);
        // The record in the file has no ResURL, so the server fills in its own address.
        EXPECT_EQ(record["ResURL"], server->BaseUrl());
    }
    EXPECT_EQ(Get("Version?pf=Windows").status, 404);
    // Replaces the array by a single object while the server is running; both shapes are accepted.
    // This record brings its own ResURL, which must come through unchanged.
    Write("Version.json", R"({"Platform":"Android","ResVersion":4,"ResURL":"http://cdn.example/res/"})");
    const auto single = nlohmann::json::parse(Get("Version_Android.txt").body);
    EXPECT_EQ(single["ResVersion"], 4) << "the records are read at every request";
    EXPECT_EQ(single["ResURL"], "http://cdn.example/res/");
}

TEST_F(ServeTest, EveryFaultKindFailsTheRequestItHits) {
    struct Case {
        const char* kind;
        bool transportError;  // rather than a status or a wrong body
    };
    for (const Case c : {Case{"404", false}, Case{"500", false}, Case{"reset", true}, Case{"truncate", true},
                         Case{"corrupt", false}, Case{"stall", false}}) {
        SCOPED_TRACE(c.kind);
        ServeOptions options;
        // A rate of 1 with a single kind makes the outcome certain: the next file request meets
        // exactly this fault.
        options.failRate = 1.0;
        options.failKinds = {ParseFaultKind(c.kind)};
        options.stall = std::chrono::milliseconds(200);
        Start(options);
        const Reply reply = Get("ui/main");
        if (std::string(c.kind) == "stall") {
            EXPECT_EQ(reply.body, std::string(300000, 'm')) << "a stall pauses, then delivers";
        } else if (std::string(c.kind) == "corrupt") {
            // Corruption keeps the length and reports no error, so only a comparison of the
            // content reveals it.
            EXPECT_EQ(reply.error, "");
            EXPECT_EQ(reply.body.size(), 300000u);
            EXPECT_NE(reply.body, std::string(300000, 'm'));
        } else {
            EXPECT_NE(reply.error, "") << reply.status;
            // A fault sent as a status has "HTTP error" in its text, while a broken transfer has
            // not. The comparison therefore checks both directions with one line.
            EXPECT_EQ(reply.error.find("HTTP error") == std::string::npos, c.transportError) << reply.error;
        }
        // Has to come before the version request below, which would otherwise be the last entry in
        // the log.
        EXPECT_EQ(server->Requests().back().fault, c.kind);
        EXPECT_EQ(Get("Version_Android.txt").status, 500)
            << "no records here, but the endpoint is never faulted";
        server.reset();
    }
    EXPECT_THROW(ParseFaultKind("explode"), std::invalid_argument);
}

TEST_F(ServeTest, FailRateIsAShareOfTheRequests) {
    ServeOptions options;
    options.failRate = 0.2;
    options.failKinds = {FaultKind::NotFound};
    options.seed = 7;
    Start(options);
    int failed = 0;
    // The file exists, so a 404 here can only be an injected one. A rate of 0.2 over 200 requests
    // gives about 40, and the bounds of 20 and 60 leave room for chance.
    for (int i = 0; i < 200; ++i) failed += Get("ABFiles.txt").status == 404;
    EXPECT_GT(failed, 20);
    EXPECT_LT(failed, 60);
}

TEST_F(ServeTest, MissingFolderIsAClearError) {
    ServeOptions options;
    options.folder = folder / "nope";
    // The constructor itself must throw, before any Start(). The fixture's Start() is no use here
    // because it would replace the folder.
    EXPECT_THROW(DevServer{options}, std::runtime_error);
}

// A client on a raw socket, for requests a well-behaved client library would not send.
class RawClient {
public:
    explicit RawClient(int port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // Limits each receive to 5 s, so a server that never answers fails the test instead of
        // hanging it.
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { ::close(fd); }
    // MSG_NOSIGNAL matters when the server has already closed the connection: without it the send
    // would raise SIGPIPE and end the whole test process. The result is ignored because Status()
    // shows what became of the connection.
    void Send(const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // The status of the reply, or 0 when the server closed the connection (or 5 s passed).
    int Status() {
        std::string reply;
        char buffer[4096];
        while (reply.find("\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) return 0;
            reply.append(buffer, static_cast<std::size_t>(n));
        }
        // "HTTP/1.1 " is nine characters long, so the three digits of the status start at index 9.
        // A first line of another form gives -1, which no test expects.
        return reply.rfind("HTTP/1.1 ", 0) == 0 ? std::stoi(reply.substr(9, 3)) : -1;
    }
    bool connected = false;

private:
    int fd = -1;
};

TEST_F(ServeTest, HostileRequestsAreRefusedAndSlowClientsHoldUpNoOne) {
    // Lies beside the served folder, so TearDown() does not reach it and the test removes it at
    // its end.
    const fs::path outside = folder.parent_path() / (folder.filename().string() + "-outside.txt");
    std::ofstream(outside) << "secret";
    fs::create_symlink("/etc/passwd", folder / "passwd");
    fs::create_symlink(outside, folder / "outside.txt");
    // The link target is relative to the folder holding the link, so "up" leads to the folder's
    // parent.
    fs::create_symlink("..", folder / "up");
    fs::create_symlink(folder / "ui" / "main", folder / "alias");  // inside: served
    Write("Version.json", R"({"Platform":"Android","ResVersion":3})");
    ServeOptions options;
    options.headerDeadline = std::chrono::milliseconds(1000);
    Start(options);
    struct Attack {
        const char* path;
        int status;
    };
    const std::string outsideName = outside.filename().string();
    const Attack attacks[] = {
        {"/passwd", 404},
        {"/outside.txt", 404},
        {"/up/etc/passwd", 404},
        {"/ABFiles.txt%00.png", 400},
        {"/ABFiles.txt%0a", 400},
        {"/ui%01main", 400},
        {"/Version?pf=Windows", 404},
        {"/Version_Windows.txt", 404},
        {"/alias", 200},
        {"/ABFiles.txt", 200},
        {"/Version_Android.txt", 200},
    };
    for (const Attack& attack : attacks) {
        SCOPED_TRACE(attack.path);
        RawClient client(server->Port());
        ASSERT_TRUE(client.connected);
        client.Send(std::string("GET ") + attack.path +
                    " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(client.Status(), attack.status);
    }
    // This path leads through the link to a file that does exist, so the 404 is a refusal and not
    // a missing file. Its name holds the process id, hence it is built here and not in the table.
    const std::string upOutside = "/up/" + outsideName;
    RawClient viaParent(server->Port());
    viaParent.Send("GET " + upOutside + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(viaParent.Status(), 404);

    // Sixteen clients that never finish their request head do not hold up a normal request.
    std::vector<std::unique_ptr<RawClient>> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<RawClient>(server->Port()));
        // The blank line that would end the head is left out, so the server keeps waiting for
        // more.
        slow.back()->Send("GET /ABFiles.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Get("ABFiles.txt").status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Past the header deadline their connections are closed, also one that trickles bytes.
    RawClient trickle(server->Port());
    // Twelve bytes 200 ms apart take 2.4 s, well over the deadline of 1 s, while no single gap
    // reaches it. A deadline restarted by each byte would never run out here.
    for (int i = 0; i < 12; ++i) {
        trickle.Send("X");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(trickle.Status(), 0);
    for (auto& client : slow) EXPECT_EQ(client->Status(), 0);
    fs::remove(outside);
}

}  // namespace
}  // namespace orn

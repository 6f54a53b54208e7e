#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "engine/script/Debugger.h"
#include "engine/script/Script.h"
#include "tests/engine/script/ScriptFixture.h"

using namespace engine::script;

namespace {

// A blocking line client on 127.0.0.1 with a receive timeout, so a broken server fails the test
// instead of hanging it.
class Client {
public:
    explicit Client(std::uint16_t port) {
        fd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval tv{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(port);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client() { ::close(fd); }
    void Send(const std::string& line) {
        const std::string text = line + "\n";
        ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    }
    std::string Line() {
        while (true) {
            if (auto at = buffer.find('\n'); at != std::string::npos) {
                std::string line = buffer.substr(0, at);
                buffer.erase(0, at + 1);
                return line;
            }
            char buf[1024];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return "<no reply>";
            buffer.append(buf, static_cast<std::size_t>(n));
        }
    }
    std::string Ask(const std::string& line) {
        Send(line);
        return Line();
    }
    bool connected = false;

private:
    int fd = -1;
    std::string buffer;
};

const char* kGame = R"lua(
local Main = Class("OrnHot.Main")
Main.total = 0
function Main.Update(dt)
  local scaled = dt * 10
  Main.total = Main.total + scaled
  return Main.total
end
)lua";

}  // namespace

TEST(ScriptDebugger, BreaksShowsStackLocalsAndContinuesOverARealSocket) {
    Domain d;
    d.LoadPackage(test::Package({{"OrnHot/Main", kGame}}));
    Debugger debugger(d, 0);
    Client client(debugger.Port());
    ASSERT_TRUE(client.connected);
    EXPECT_EQ(client.Line(), "orn-debugger 1");
    client.Send("break Main.lua:6");
    // The command is served before the next call into Lua, with no hook installed before.
    const Method update = d.FindMethod("OrnHot.Main", "Update", 1);
    auto frame = [&] {
        auto call = d.BeginInvoke(update);
        call.Push(0.5);
        call.Invoke();
    };
    for (int i = 0; i < 1000 && !debugger.HasBreakpoints(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        debugger.Poll();
    }
    ASSERT_TRUE(debugger.HasBreakpoints());
    EXPECT_EQ(client.Line(), "ok break Main.lua:6");

    std::thread game(frame);  // blocks at the breakpoint until the client continues
    EXPECT_EQ(client.Line(), "paused OrnHot/Main.lua:6");
    EXPECT_EQ(client.Ask("stack"), "stack 1");
    // Called from C++, the function has no name of its own; the C++ caller is not a Lua frame.
    EXPECT_EQ(client.Line(), "0 OrnHot/Main.lua:6 function <OrnHot/Main.lua:4>");
    EXPECT_EQ(client.Ask("locals"), "locals 2");
    EXPECT_EQ(client.Line(), "dt = 0.5");
    EXPECT_EQ(client.Line(), "scaled = 5.0");
    EXPECT_EQ(client.Ask("eval scaled"), "value scaled = 5.0");
    EXPECT_EQ(client.Ask("eval nothing"), "error no local nothing");
    EXPECT_EQ(client.Ask("step"), "ok step");
    EXPECT_EQ(client.Line(), "paused OrnHot/Main.lua:7");
    EXPECT_EQ(client.Ask("clear Main.lua:6"), "ok clear Main.lua:6");
    EXPECT_EQ(client.Ask("continue"), "ok continue");
    game.join();
    d.RunText("assert(OrnHot.Main.total == 5)");
    EXPECT_FALSE(debugger.HasBreakpoints());

    // Not paused: inspection is refused, bad input answered.
    client.Send("stack");
    client.Send("break nowhere");
    client.Send("jump");
    auto replies = std::async(std::launch::async, [&] {
        std::string all = client.Line();  // one at a time: the order of the replies matters
        all += "|" + client.Line();
        all += "|" + client.Line();
        return all;
    });
    for (int i = 0; i < 1000 && replies.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready;
         ++i) {
        frame();  // the commands are served before the next call into Lua
    }
    EXPECT_EQ(replies.get(), "error not paused|error expected <file>:<line>|error unknown command jump");
}

TEST(ScriptDebugger, ListensOnLoopbackOnlyAndOneClientAtATime) {
    Domain d;
    Debugger debugger(d, 0);
    Client first(debugger.Port());
    ASSERT_TRUE(first.connected);
    EXPECT_EQ(first.Line(), "orn-debugger 1");
    Client second(debugger.Port());
    EXPECT_EQ(second.Line(), "error busy: one client at a time");
    // The same port is already taken: a second service on it is refused with the port named.
    try {
        Debugger again(d, debugger.Port());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(debugger.Port())),
                  std::string::npos);
    }
}

TEST(ScriptDebugger, ADisconnectWhilePausedResumesTheGame) {
    Domain d;
    d.LoadPackage(test::Package({{"OrnHot/Main", kGame}}));
    Debugger debugger(d, 0);
    auto client = std::make_unique<Client>(debugger.Port());
    EXPECT_EQ(client->Line(), "orn-debugger 1");
    client->Send("break OrnHot/Main.lua:5");
    for (int i = 0; i < 1000 && !debugger.HasBreakpoints(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        debugger.Poll();
    }
    ASSERT_TRUE(debugger.HasBreakpoints());
    EXPECT_EQ(client->Line(), "ok break OrnHot/Main.lua:5");
    const Method update = d.FindMethod("OrnHot.Main", "Update", 1);
    std::thread game([&] {
        auto call = d.BeginInvoke(update);
        call.Push(1.0);
        call.Invoke();
    });
    EXPECT_EQ(client->Line(), "paused OrnHot/Main.lua:5");
    client.reset();
    game.join();  // would hang if the pause outlived its client
    EXPECT_FALSE(debugger.HasBreakpoints());
    d.RunText("assert(OrnHot.Main.total == 10)");
}

TEST(ScriptDebugger, TimeHeldAtABreakpointDoesNotCountAgainstTheCallsBudget) {
    Domain d;
    d.SetTimeBudget(std::chrono::milliseconds(200));
    // Enough work on both sides of the breakpoint for the watchdog to look at the clock.
    d.LoadPackage(test::Package({{"OrnHot/Work", R"lua(
local W = Class("OrnHot.Work")
function W.Run(n)
  local x = 0
  for i = 1, 20000 do x = x + i end
  x = x + n
  for i = 1, 20000 do x = x + i end
  return x
end
)lua"}}));
    Debugger debugger(d, 0);
    Client client(debugger.Port());
    ASSERT_TRUE(client.connected);
    EXPECT_EQ(client.Line(), "orn-debugger 1");
    client.Send("break Work.lua:6");
    for (int i = 0; i < 1000 && !debugger.HasBreakpoints(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        debugger.Poll();
    }
    ASSERT_TRUE(debugger.HasBreakpoints());
    EXPECT_EQ(client.Line(), "ok break Work.lua:6");
    const Method update = d.FindMethod("OrnHot.Work", "Run", 1);
    std::string outcome = "returned";
    std::thread game([&] {
        try {
            auto call = d.BeginInvoke(update);
            call.Push(0.5);
            call.Invoke();
        } catch (const std::exception& e) {
            outcome = e.what();
        }
    });
    EXPECT_EQ(client.Line(), "paused OrnHot/Work.lua:6");
    // Held well past the budget, then the rest of the call runs as if no time had passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(client.Ask("clear Work.lua:6"), "ok clear Work.lua:6");
    EXPECT_EQ(client.Ask("continue"), "ok continue");
    game.join();
    EXPECT_EQ(outcome, "returned");
    // With the breakpoint gone the watchdog's hook still stops an endless call.
    d.RunText("function Forever() while true do end end");
    EXPECT_THROW(d.RunText("Forever()"), ScriptTimeoutError);
}

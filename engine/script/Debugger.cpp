/*
 * Serves a line-based debugging protocol over a loopback socket, split between two threads. The
 * listener thread cuts received bytes into command lines, queues them under the mutex and raises
 * the wake flag; the main thread takes the queue and runs it through Service, reached from Poll,
 * the domain's callback or the line hook. Breakpoints and the step flag decide, through
 * UpdateHook, whether the line hook is set. When the hook finds a stop, Pause keeps the main
 * thread inside it, running commands until one resumes. Lua is touched on the main thread alone,
 * so the mutex covers just the queue and the client socket.
 */
#include "engine/script/Debugger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/script/Domain.h"
#include "engine/script/detail/Watchdog.h"

namespace engine::script {

namespace {
// The address of this variable, not its value, is the registry key under which the hook finds its
// Impl, so no string key used by other code can collide with it.
char kRegistryKey;

// "@OrnHot/Main.lua" and "=OrnHot/Main.lua" name the same file as "OrnHot/Main.lua"; a client
// may also give only the tail ("Main.lua").
bool SameFile(std::string_view source, std::string_view file) {
    // For "@OrnHot/Main.lua" and "Main.lua" the prefix goes first, leaving 15 characters against
    // 8; index 15 - 8 - 1 = 6 holds the '/', so they match. The slash test keeps "Main.lua" from
    // matching "OtherMain.lua".
    if (!source.empty() && (source[0] == '@' || source[0] == '=')) source.remove_prefix(1);
    if (source == file) return true;
    return source.size() > file.size() && source.ends_with(file) &&
           source[source.size() - file.size() - 1] == '/';
}

}  // namespace

// The Lua registry and the domain's core hold raw pointers to this object, so it must stay at one
// address until ~Debugger has taken them out again.
struct Debugger::Impl {
    Domain& domain;
    lua_State* L;
    int listenFd = -1;
    std::uint16_t port = 0;
    std::thread listener;
    std::atomic<bool> stopping{false};
    // Raised when commands are queued and lowered when they are taken, both under the mutex.
    // Readers test it without the lock as a cheap hint; relaxed order is enough because the
    // commands themselves pass through the mutex.
    std::atomic<bool> wake{false};

    std::mutex mutex;  // guards commands and clientFd
    std::condition_variable arrived;
    std::deque<std::string> commands;
    int clientFd = -1;

    // Main thread only.
    std::set<std::pair<std::string, int>> breakpoints;
    // Line numbers of the breakpoints without their files, so the hook can reject a line with one
    // lookup, before it asks Lua for the source name.
    std::unordered_set<int> breakLines;
    // One-shot: the hook lowers it before it pauses, and only another step command raises it
    // again.
    bool stepping = false;
    bool paused = false;
    lua_State* pausedThread = nullptr;
    lua_Debug* pausedAt = nullptr;

    Impl(Domain& domain, std::uint16_t requested) : domain(domain), L(domain.State()) {
        listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listenFd < 0) throw std::runtime_error(std::string("debugger socket: ") + std::strerror(errno));
        // Lets a new debugger bind the same port while connections of an earlier one are still in
        // TIME_WAIT.
        int one = 1;
        ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(requested);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never another address
        if (::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listenFd, 1) != 0) {
            // The text is taken before close, which may overwrite errno.
            const std::string reason = std::strerror(errno);
            ::close(listenFd);
            throw std::runtime_error("debugger cannot listen on 127.0.0.1:" + std::to_string(requested) +
                                     ": " + reason);
        }
        // With a requested port of 0 the system picks one; reading the bound address back gives
        // Port() the real number.
        socklen_t len = sizeof addr;
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        // Started last: the socket and port are ready when Listen first reads them, and none of
        // the throws above can leave a running thread behind.
        listener = std::thread([this] { Listen(); });
    }

    ~Impl() {
        stopping = true;
        // The join comes before the closes, so the listener cannot poll or read a descriptor that
        // is already closed, and clientFd can then be read without the lock.
        if (listener.joinable()) listener.join();
        if (clientFd >= 0) ::close(clientFd);
        ::close(listenFd);
    }

    // Listener thread: accepts one client at a time and queues its lines for the main thread.
    void Listen() {
        std::string pending;
        while (!stopping) {
            pollfd fds[2] = {{listenFd, POLLIN, 0}, {-1, POLLIN, 0}};
            {
                // The descriptor is copied under the lock, then polled and read without it. That
                // works because the listener is the one thread that replaces or closes clientFd
                // while it runs. A client accepted in this round is first read in the next one.
                std::lock_guard lock(mutex);
                fds[1].fd = clientFd;
            }
            // The timeout bounds how long the loop takes to notice stopping, and so how long the
            // destructor waits in join. Timeouts and poll errors both just start another round.
            if (::poll(fds, fds[1].fd >= 0 ? 2 : 1, 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    std::lock_guard lock(mutex);
                    if (clientFd >= 0) {
                        SendRaw(fd, "error busy: one client at a time\n");
                        ::close(fd);
                    } else {
                        clientFd = fd;
                        pending.clear();
                        SendRaw(fd, "orn-debugger 1\n");
                    }
                }
            }
            if (fds[1].fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[4096];
                const ssize_t n = ::recv(fds[1].fd, buf, sizeof buf, 0);
                std::lock_guard lock(mutex);
                // Zero means the peer closed, a negative value an error; both end the session.
                // Breakpoints belong to the main thread, so the listener queues a detach instead
                // of clearing them here.
                if (n <= 0) {
                    ::close(clientFd);
                    clientFd = -1;
                    commands.push_back("detach");
                } else {
                    pending.append(buf, static_cast<std::size_t>(n));
                    std::size_t at;
                    // One read may hold several commands or part of one. "step\r\nsta" queues
                    // "step" and leaves "sta" in pending until the rest of its line arrives.
                    while ((at = pending.find('\n')) != std::string::npos) {
                        std::string line = pending.substr(0, at);
                        if (!line.empty() && line.back() == '\r') line.pop_back();
                        pending.erase(0, at + 1);
                        if (!line.empty()) commands.push_back(std::move(line));
                    }
                    if (pending.size() > 65536) pending.clear();  // no line is that long
                }
                if (!commands.empty()) {
                    wake.store(true, std::memory_order_relaxed);
                    arrived.notify_all();
                }
            }
        }
    }

    static void SendRaw(int fd, std::string_view text) {
        // send may take only part of the text, so the loop continues with the remainder and gives
        // up on an error. MSG_NOSIGNAL turns a write to a closed peer into an error return instead
        // of a SIGPIPE that would end the process.
        while (!text.empty()) {
            const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
            if (n <= 0) return;
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    }

    void Send(const std::string& text) {
        std::lock_guard lock(mutex);
        if (clientFd >= 0) SendRaw(clientFd, text);
    }

    bool Connected() {
        std::lock_guard lock(mutex);
        return clientFd >= 0;
    }

    std::deque<std::string> TakeCommands() {
        std::lock_guard lock(mutex);
        // Lowered under the same lock that empties the queue: a command queued afterwards raises
        // the flag again, so no wake-up is lost.
        wake.store(false, std::memory_order_relaxed);
        return std::exchange(commands, {});
    }

    // Main thread: runs queued commands (outside a pause).
    void Service() {
        for (const std::string& line : TakeCommands()) Run(line);
    }

    // Must follow each change to breakpoints or stepping. Both the main and the invocation thread
    // are passed because a Lua hook belongs to a single thread.
    void UpdateHook() {
        const bool on = !breakpoints.empty() || stepping;
        detail::StateCore& core = detail::CoreOf(L);
        lua_State* const threads[] = {L, core.invokeThread};
        detail::SetLineHook(core, on ? &Hook : nullptr, threads, 2);
    }

    static bool ParseLocation(const std::string& text, std::string& file, int& line) {
        // Splits at the last colon, so a file name may itself contain one. For "a.lua:12" the
        // colon is at 5 and stoi uses 2 characters, equal to 8 - 5 - 1; "a.lua:12x" leaves one
        // unused and is refused. stoi throws when there are no digits or the number overflows.
        const auto colon = text.rfind(':');
        if (colon == std::string::npos || colon == 0) return false;
        file = text.substr(0, colon);
        try {
            std::size_t used = 0;
            line = std::stoi(text.substr(colon + 1), &used);
            return used == text.size() - colon - 1 && line > 0;
        } catch (const std::exception&) {
            return false;
        }
    }

    // Runs one command; returns true when it resumes a paused program.
    bool Run(const std::string& line) {
        std::istringstream in(line);
        std::string cmd, arg;
        in >> cmd;
        std::getline(in >> std::ws, arg);
        if (cmd == "break" || cmd == "clear") {
            if (cmd == "clear" && arg.empty()) {
                breakpoints.clear();
                breakLines.clear();
                Send("ok clear\n");
            } else {
                std::string file;
                int at = 0;
                if (!ParseLocation(arg, file, at)) {
                    Send("error expected <file>:<line>\n");
                    return false;
                }
                if (cmd == "break") {
                    breakpoints.emplace(file, at);
                } else {
                    breakpoints.erase({file, at});
                }
                // Rebuilt rather than edited, because files can share a line number: clearing
                // a.lua:12 must keep 12 while b.lua:12 is still set.
                breakLines.clear();
                for (const auto& bp : breakpoints) breakLines.insert(bp.second);
                Send("ok " + cmd + " " + file + ":" + std::to_string(at) + "\n");
            }
            UpdateHook();
            return false;
        }
        if (cmd == "continue" || cmd == "step") {
            if (!paused) {
                Send("error not paused\n");
                return false;
            }
            stepping = cmd == "step";
            Send("ok " + cmd + "\n");
            UpdateHook();
            return true;
        }
        if (cmd == "detach") {
            // Also reached when the client vanishes. Returning true ends a pause, so the program
            // runs on with no breakpoint left to stop it.
            breakpoints.clear();
            breakLines.clear();
            stepping = false;
            UpdateHook();
            return true;
        }
        if (cmd == "stack" || cmd == "locals" || cmd == "eval") {
            if (!paused) {
                Send("error not paused\n");
                return false;
            }
            if (cmd == "stack") Send(Stack());
            // A missing or non-numeric level gives 0, the innermost frame; a level outside the
            // stack is answered with an error by Locals.
            if (cmd == "locals") Send(Locals(arg.empty() ? 0 : std::atoi(arg.c_str())));
            if (cmd == "eval") {
                std::istringstream a(arg);
                std::string name;
                int level = 0;
                a >> name >> level;
                Send(Eval(name, level));
            }
            return false;
        }
        Send("error unknown command " + cmd + "\n");
        return false;
    }

    std::string Render(lua_State* T, int index) {
        // Made absolute because the pushes below would shift a relative index. The conversion runs
        // in a protected call since a __tostring metamethod may raise, and the stack is left as it
        // was found.
        index = lua_absindex(T, index);
        if (lua_type(T, index) == LUA_TSTRING) return "\"" + std::string(lua_tostring(T, index)) + "\"";
        lua_pushcfunction(T, [](lua_State* S) -> int {
            luaL_tolstring(S, 1, nullptr);
            return 1;
        });
        lua_pushvalue(T, index);
        std::string out = lua_pcall(T, 1, 1, 0) == LUA_OK ? lua_tostring(T, -1) : "<error rendering value>";
        lua_pop(T, 1);
        return out;
    }

    std::string Stack() {
        std::vector<std::string> lines;
        lua_Debug ar;
        for (int level = 0; lua_getstack(pausedThread, level, &ar); ++level) {
            lua_getinfo(pausedThread, "Sln", &ar);
            std::string where = ar.short_src;
            std::string name = ar.name ? ar.name
                               : *ar.what == 'm'
                                   ? "main chunk"
                                   : "function <" + where + ":" + std::to_string(ar.linedefined) + ">";
            lines.push_back(std::to_string(level) + " " + where + ":" + std::to_string(ar.currentline) + " " +
                            name);
        }
        std::string out = "stack " + std::to_string(lines.size()) + "\n";
        for (const auto& l : lines) out += l + "\n";
        return out;
    }

    std::string Locals(int level) {
        lua_Debug ar;
        if (!lua_getstack(pausedThread, level, &ar)) return "error no frame " + std::to_string(level) + "\n";
        std::vector<std::string> lines;
        for (int i = 1;; ++i) {
            const char* name = lua_getlocal(pausedThread, &ar, i);
            if (!name) break;
            // Lua gives its internal slots names that begin with '(', such as temporaries; they
            // are left out, but their values must still be popped.
            if (name[0] != '(') lines.push_back(std::string(name) + " = " + Render(pausedThread, -1));
            lua_pop(pausedThread, 1);
        }
        std::string out = "locals " + std::to_string(lines.size()) + "\n";
        for (const auto& l : lines) out += l + "\n";
        return out;
    }

    std::string Eval(const std::string& name, int level) {
        lua_Debug ar;
        if (name.empty()) return "error expected a local name\n";
        if (!lua_getstack(pausedThread, level, &ar)) return "error no frame " + std::to_string(level) + "\n";
        std::string found;
        bool has = false;
        // The innermost local of that name wins, as in the code at that line.
        for (int i = 1;; ++i) {
            const char* local = lua_getlocal(pausedThread, &ar, i);
            if (!local) break;
            if (name == local) {
                // No break here: later slots belong to inner scopes, so a later match overwrites
                // an earlier one.
                found = Render(pausedThread, -1);
                has = true;
            }
            lua_pop(pausedThread, 1);
        }
        if (!has) return "error no local " + name + "\n";
        return "value " + name + " = " + found + "\n";
    }

    // Main thread, inside the line hook: blocks serving commands until continue or step.
    void Pause(lua_State* T, lua_Debug* ar) {
        // The developer's think time is not the program's: the watchdog's deadline moves by it.
        detail::PauseBudget(detail::CoreOf(T));
        paused = true;
        pausedThread = T;
        pausedAt = ar;
        // The stepping path gets here without source details, so they are fetched before short_src
        // is read.
        lua_getinfo(T, "S", ar);
        Send(std::string("paused ") + ar->short_src + ":" + std::to_string(ar->currentline) + "\n");
        bool resume = false;
        while (!resume) {
            std::deque<std::string> batch;
            {
                std::unique_lock lock(mutex);
                // Also wakes for a lost client. With no client and no commands a detach is made up
                // below, so the loop ends instead of waiting for an answer that cannot come.
                arrived.wait(lock, [&] { return !commands.empty() || clientFd < 0; });
                wake.store(false, std::memory_order_relaxed);
                batch = std::exchange(commands, {});
                if (batch.empty() && clientFd < 0) batch.push_back("detach");
            }
            for (const std::string& line : batch) {
                if (resume) {
                    // Later commands wait for the next pause or the next call.
                    std::lock_guard lock(mutex);
                    commands.push_back(line);
                    wake.store(true, std::memory_order_relaxed);
                    continue;
                }
                resume = Run(line);
            }
        }
        paused = false;
        pausedThread = nullptr;
        pausedAt = nullptr;
        detail::ResumeBudget(detail::CoreOf(T));
    }

    static void Hook(lua_State* T, lua_Debug* ar) {
        if (ar->event != LUA_HOOKLINE) return;
        lua_rawgetp(T, LUA_REGISTRYINDEX, &kRegistryKey);
        auto* self = static_cast<Impl*>(lua_touserdata(T, -1));
        lua_pop(T, 1);
        // Rendering a value during a pause can run Lua code; this keeps such code from starting a
        // second pause inside the first.
        if (!self || self->paused) return;
        // Lets commands take effect in the middle of a long-running script. It comes before the
        // stop test, so a breakpoint cleared here no longer stops this line.
        if (self->wake.load(std::memory_order_relaxed)) self->Service();
        bool stop = self->stepping;
        if (!stop && self->breakLines.contains(ar->currentline)) {
            lua_getinfo(T, "S", ar);
            for (const auto& [file, line] : self->breakpoints) {
                if (line == ar->currentline && SameFile(ar->source, file)) {
                    stop = true;
                    break;
                }
            }
        }
        // Nobody to talk to: run on rather than block the game.
        if (stop && self->Connected()) {
            self->stepping = false;
            self->Pause(T, ar);
        }
    }
};

Debugger::Debugger(Domain& domain, std::uint16_t port) : impl(std::make_unique<Impl>(domain, port)) {
    lua_State* L = domain.State();
    lua_pushlightuserdata(L, impl.get());
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kRegistryKey);
    domain.core.debuggerWake = &impl->wake;
    domain.core.debuggerData = impl.get();
    domain.core.debuggerService = [](void* p) { static_cast<Impl*>(p)->Service(); };
}

// The hook and the pointers go first, while impl is still alive. impl is destroyed after this
// body, and its destructor joins the listener.
Debugger::~Debugger() {
    Domain& domain = impl->domain;
    lua_State* L = domain.State();
    lua_State* const threads[] = {L, domain.core.invokeThread};
    detail::SetLineHook(domain.core, nullptr, threads, 2);
    lua_pushnil(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kRegistryKey);
    domain.core.debuggerWake = nullptr;
    domain.core.debuggerService = nullptr;
    domain.core.debuggerData = nullptr;
}

std::uint16_t Debugger::Port() const {
    return impl->port;
}
void Debugger::Poll() {
    if (impl->wake.load(std::memory_order_relaxed)) impl->Service();
}
bool Debugger::HasBreakpoints() const {
    return !impl->breakpoints.empty();
}

}  // namespace engine::script

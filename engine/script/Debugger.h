#pragma once
// Debugger: a small line-protocol debugger service for a domain, listening on 127.0.0.1 only
// (never another address). The protocol is in docs/debugger.md.
//
// Cost model: with no breakpoint set and no step pending, the domain runs with no hook at all.
// A listener thread accepts one client at a time and queues its commands and raises a wake flag;
// the domain runs the queued commands on the main thread before its next call into Lua (one
// relaxed load per call), and sets the line hook only while breakpoints or a step exist. Poll()
// runs queued commands from the main thread when no Lua code is running.
// While paused at a breakpoint, the main thread blocks in the hook and serves stack, locals and
// eval until continue or step. Destroy it before its domain. Traced are the domain's main and
// invocation threads and coroutines created after a hook was set (they inherit it).
#include <cstdint>
#include <memory>

#include "engine/script/Lua.h"

namespace engine::script {

class Domain;

class Debugger {
public:
    // Listens on 127.0.0.1:`port` (0 picks a free port, for tests). Raises std::runtime_error
    // naming the port when it cannot be bound.
    Debugger(Domain& domain, std::uint16_t port = 56000);
    ~Debugger();
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    std::uint16_t Port() const;
    // Runs commands that arrived while no Lua code ran. Main thread.
    void Poll();
    bool HasBreakpoints() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace engine::script

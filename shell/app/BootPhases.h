#pragma once
// Marks where the boot enters and leaves each of its phases, for profilers and benchmarks that
// want to see where a start spends its time. Nothing observes the marks unless a tool installs an
// observer; without one a mark is a single test of a null pointer, so the marks stay in every build.
//
// A phase may be entered more than once (a retried request); an observer that sums the intervals
// gets the time spent in it. Stages mark themselves with a BootPhaseScope, so every enter mark has
// its leave mark, also when the stage returns early or throws. Main thread only, like the boot
// itself. The phases live here, low in the shell, because the update flow and the hot-fix loader
// mark their own stages.
#include <cstdint>
#include <utility>

namespace Orn {

enum class BootPhase : std::uint8_t {
    Boot,            // the entry component's first frame up to the hot-fix entry point
    VersionRequest,  // the version record: request, reply, validation
    Manifests,       // the manifests read and compared, any downloads, up to the filled location table
    ConfigDatabase,  // the configuration database checked (or rebuilt) and opened
    BundleManifest,  // the bundle manifest loaded
    UIRoot,          // the UI root template loaded, placed and padded
    HotFixPackage,   // the hot-fix package read from its bundle, decrypted, verified and loaded
    Registrations,   // the interpreter's registrations and the application's bindings
    HotFixStart,     // the hot-fix entry point
    UpdateScreen,    // the update screen put up
    BootGuard,       // the crash-loop guard's record of the start (a save of its own file)
};
inline constexpr int kBootPhaseCount = 11;

class BootPhases {
public:
    BootPhases() = delete;

    using Observer = void (*)(BootPhase phase, bool enters);
    // nullptr removes the observer.
    static void SetObserver(Observer observer) { current = observer; }

    static void Enter(BootPhase phase) {
        if (current) [[unlikely]]
            current(phase, true);
    }
    static void Leave(BootPhase phase) {
        if (current) [[unlikely]]
            current(phase, false);
    }

private:
    static inline Observer current = nullptr;
};

// Enters a phase on construction and leaves it on destruction or at Leave(), whichever comes
// first: on a normal end, an early return, an exception unwinding the scope, or the destruction of
// a stopped coroutine's frame. Movable, so a phase entered in one function can be handed to the
// coroutine that finishes it.
class [[nodiscard]] BootPhaseScope {
public:
    explicit BootPhaseScope(BootPhase phase) : phase(phase), open(true) { BootPhases::Enter(phase); }
    ~BootPhaseScope() { Leave(); }
    BootPhaseScope(BootPhaseScope&& other) noexcept
        : phase(other.phase), open(std::exchange(other.open, false)) {}
    BootPhaseScope& operator=(BootPhaseScope&& other) noexcept {
        if (this != &other) {
            Leave();
            phase = other.phase;
            open = std::exchange(other.open, false);
        }
        return *this;
    }
    BootPhaseScope(const BootPhaseScope&) = delete;
    BootPhaseScope& operator=(const BootPhaseScope&) = delete;

    // Leaves the phase now; later calls and the destructor do nothing.
    void Leave() {
        if (std::exchange(open, false)) BootPhases::Leave(phase);
    }

private:
    BootPhase phase;
    bool open;
};

}  // namespace Orn

/*
 * Carries out the calls to the analytics, ads and attribution partners locally: it writes them as
 * SdkEvents records and keeps just enough state to answer as the partner would. Results reach a
 * listener through Answer, which queues the callback in Messages, so a caller is never called back
 * from inside its own call. The ads calls build on each other: Initialize enables Load, Load makes
 * a unit ready, and Show uses it up. What succeeds is decided by the Behaviour set beforehand.
 */
#include "engine/sdk/Partners.h"

#include <set>
#include <stdexcept>
#include <utility>

#include "engine/core/Log.h"
#include "engine/sdk/Messages.h"

namespace engine::sdk {
namespace {

using nlohmann::json;

struct AnalyticsState {
    bool initialized = false;
    std::string customId;
};
struct AdsState {
    ads::Behaviour behaviour;
    bool initialized = false;
    // Units that are loaded and not yet shown. The transparent comparator lets IsReady search with
    // a string_view without building a string.
    std::set<std::string, std::less<>> loaded;
};
struct AttributionState {
    bool started = false;
};

AnalyticsState& Analytics() {
    static AnalyticsState state;
    return state;
}
AdsState& Ads() {
    static AdsState state;
    return state;
}
AttributionState& Attribution() {
    static AttributionState state;
    return state;
}

// Answers a listener later in the frame loop, if its component still exists then.
template <class Listener, class Call>
void Answer(Component* listener, int frames, Call call) {
    // Without a listener nothing is queued at all, so work placed inside the callback does not
    // happen either.
    if (!listener) return;
    Messages::PostAction(
        [handle = Handle<Component>(listener), call = std::move(call)] {
            // The handle gives null once the component is destroyed, and the cast gives null if it
            // does not implement this listener type; in both cases the answer is dropped silently.
            if (auto* target = dynamic_cast<Listener*>(handle.Get())) call(*target);
        },
        frames);
}

}  // namespace

// Puts back default state, including the ads behaviour. Answers already queued are not touched;
// Messages::Clear drops those.
void ResetPartners() {
    Analytics() = {};
    Ads() = {};
    Attribution() = {};
}

namespace analytics {

void Initialize() {
    Analytics().initialized = true;
    SdkEvents::Write("analytics", "initialize");
}

bool IsInitialized() {
    return Analytics().initialized;
}

void SetCustomId(std::string_view userId) {
    Analytics().customId = userId;
    SdkEvents::Write("analytics", "customId", {{"userId", userId}});
}

void AddProgressionEvent(int status, std::string_view progression01,
                         std::optional<std::string_view> progression02) {
    // A braced list of pairs that each begin with a string becomes a JSON object, not an array, so
    // fields can be added by key afterwards.
    json fields{{"status", status}, {"progression01", progression01}};
    // An absent second level leaves the key out of the record instead of writing null.
    if (progression02) fields["progression02"] = *progression02;
    SdkEvents::Write("analytics", "progression", std::move(fields));
}

void AddDesignEvent(std::string_view eventId, float value) {
    SdkEvents::Write("analytics", "design", {{"eventId", eventId}, {"value", value}});
}

void AddErrorEvent(int severity, std::string_view message) {
    SdkEvents::Write("analytics", "error", {{"severity", severity}, {"message", message}});
}

void AddResourceEvent(int flowType, std::string_view currency, float amount, std::string_view itemType,
                      std::string_view itemId) {
    SdkEvents::Write("analytics", "resource",
                     {{"flowType", flowType},
                      {"currency", currency},
                      {"amount", amount},
                      {"itemType", itemType},
                      {"itemId", itemId}});
}

void RequestTrackingAuthorization(Component& listener) {
    SdkEvents::Write("analytics", "requestTrackingAuthorization");
    // Permission is always granted, one frame later; there is no refusal path.
    Answer<TrackingListener>(&listener, 1, [](TrackingListener& l) { l.OnAuthorized(); });
}

}  // namespace analytics

namespace ads {

// The switch has no default, so a compiler can warn when a new enumerator is missing here. A value
// outside the enum falls through to "UNKNOWN". The other Name overloads work the same way.
std::string_view Name(InitializationError value) {
    switch (value) {
        case InitializationError::INTERNAL_ERROR:
            return "INTERNAL_ERROR";
        case InitializationError::INVALID_ARGUMENT:
            return "INVALID_ARGUMENT";
        case InitializationError::AD_BLOCKER_DETECTED:
            return "AD_BLOCKER_DETECTED";
        case InitializationError::UNKNOWN:
            break;
    }
    return "UNKNOWN";
}

std::string_view Name(LoadError value) {
    switch (value) {
        case LoadError::INITIALIZE_FAILED:
            return "INITIALIZE_FAILED";
        case LoadError::INTERNAL_ERROR:
            return "INTERNAL_ERROR";
        case LoadError::INVALID_ARGUMENT:
            return "INVALID_ARGUMENT";
        case LoadError::NO_FILL:
            return "NO_FILL";
        case LoadError::TIMEOUT:
            return "TIMEOUT";
        case LoadError::UNKNOWN:
            break;
    }
    return "UNKNOWN";
}

std::string_view Name(ShowError value) {
    switch (value) {
        case ShowError::NOT_INITIALIZED:
            return "NOT_INITIALIZED";
        case ShowError::NOT_READY:
            return "NOT_READY";
        case ShowError::VIDEO_PLAYER_ERROR:
            return "VIDEO_PLAYER_ERROR";
        case ShowError::INVALID_ARGUMENT:
            return "INVALID_ARGUMENT";
        case ShowError::NO_CONNECTION:
            return "NO_CONNECTION";
        case ShowError::UNKNOWN:
            break;
    }
    return "UNKNOWN";
}

std::string_view Name(ShowCompletionState value) {
    switch (value) {
        case ShowCompletionState::SKIPPED:
            return "SKIPPED";
        case ShowCompletionState::COMPLETED:
            return "COMPLETED";
        case ShowCompletionState::UNKNOWN:
            break;
    }
    return "UNKNOWN";
}

void SetBehaviour(const Behaviour& behaviour) {
    // Later calls read the new values. Answers already queued keep the outcome and delay they
    // captured when they were requested.
    Ads().behaviour = behaviour;
}
const Behaviour& GetBehaviour() {
    return Ads().behaviour;
}

bool IsSupported() {
    return Ads().behaviour.supported;
}

void Initialize(std::string_view gameId, bool testMode, bool enablePerPlacementLoad, Component* listener) {
    auto& state = Ads();
    SdkEvents::Write(
        "ads", "initialize",
        {{"gameId", gameId}, {"testMode", testMode}, {"perPlacementLoad", enablePerPlacementLoad}});
    // An empty game id fails even when the behaviour lets initialisation succeed.
    const bool fails = state.behaviour.initializeFails || gameId.empty();
    // Takes effect at once, before the listener hears of it, so a Load right after a successful
    // Initialize works. A later Initialize that fails switches it off again, but units already
    // loaded stay ready.
    state.initialized = !fails;
    Answer<InitializationListener>(
        listener, state.behaviour.answerFrames, [fails](InitializationListener& l) {
            if (fails)
                l.OnInitializationFailed(InitializationError::INTERNAL_ERROR,
                                         "initialisation refused by the local SDK");
            else
                l.OnInitializationComplete();
        });
}

void Load(std::string_view unitId, Component* listener) {
    auto& state = Ads();
    SdkEvents::Write("ads", "load", {{"unitId", unitId}});
    const bool fails = !state.initialized || state.behaviour.loadFails;
    // The unit is ready from here on, frames before OnAdLoaded arrives. Loading it twice still
    // allows one show only, because the set holds it once.
    if (!fails) state.loaded.insert(std::string(unitId));
    // The result and its reason are captured now, so an Initialize made before the answer arrives
    // does not change them.
    Answer<LoadListener>(listener, state.behaviour.answerFrames,
                         [unit = std::string(unitId), fails, init = state.initialized](LoadListener& l) {
                             if (!fails)
                                 l.OnAdLoaded(unit);
                             else if (!init)
                                 l.OnAdFailedToLoad(unit, LoadError::INITIALIZE_FAILED, "not initialised");
                             else
                                 l.OnAdFailedToLoad(unit, LoadError::NO_FILL, "no ad to show");
                         });
}

void Show(std::string_view unitId, Component* listener) {
    auto& state = Ads();
    SdkEvents::Write("ads", "show", {{"unitId", unitId}});
    const std::string unit(unitId);
    const int frames = state.behaviour.answerFrames;
    // Erasing both tests and uses up the unit: a second Show without a new Load finds nothing to
    // erase and gets NOT_READY. Show does not look at the initialized flag; only loaded units
    // count.
    if (state.loaded.erase(unit) == 0) {
        Answer<ShowListener>(listener, frames, [unit](ShowListener& l) {
            l.OnShowFailure(unit, ShowError::NOT_READY, "the unit has not loaded");
        });
        return;
    }
    // Copied now, so a SetBehaviour made while the ad runs does not alter its outcome.
    const ShowCompletionState outcome = state.behaviour.show;
    Answer<ShowListener>(listener, frames, [unit](ShowListener& l) { l.OnShowStart(unit); });
    // One frame after the start, so that listeners see the two steps apart: with answerFrames 1, a
    // Show in frame 10 starts in frame 11 and completes in frame 12.
    Answer<ShowListener>(listener, frames + 1, [unit, outcome](ShowListener& l) {
        // Written inside the answer, so the event appears only if the listener still exists at
        // completion; a Show without a listener records just "show".
        SdkEvents::Write("ads", "showComplete", {{"unitId", unit}, {"state", Name(outcome)}});
        l.OnShowComplete(unit, outcome);
    });
}

bool IsReady(std::string_view unitId) {
    return Ads().loaded.count(unitId) != 0;
}

}  // namespace ads

namespace service {

void CustomEvent(std::string_view name, const EventArgs* data) {
    json fields{{"name", name}};
    // Converted during the call, so the caller's data need not outlive it; null leaves the "data"
    // key out.
    if (data) fields["data"] = ToJson(*data);
    SdkEvents::Write("engineAnalytics", "customEvent", std::move(fields));
}

void SetUserId(std::string_view userId) {
    SdkEvents::Write("engineAnalytics", "userId", {{"userId", userId}});
}

}  // namespace service

namespace attribution {

void Start(const Config& config) {
    // Comes before the started check, so an empty token throws even when attribution is already
    // running.
    if (config.appToken.empty()) throw std::invalid_argument("attribution: the app token is empty");
    auto& state = Attribution();
    // Only the first start counts; a later call with another config is ignored and writes no
    // event.
    if (state.started) return;
    state.started = true;
    // The token identifies the game at the attribution service; the event file keeps its length only.
    SdkEvents::Write("attribution", "start",
                     {{"appTokenLength", config.appToken.size()},
                      {"production", config.environment == Environment::Production},
                      {"allowSuppressLogLevel", config.allowSuppressLogLevel},
                      {"logLevel", static_cast<int>(config.logLevel)},
                      {"sendInBackground", config.sendInBackground}});
}

bool IsStarted() {
    return Attribution().started;
}

}  // namespace attribution

}  // namespace engine::sdk

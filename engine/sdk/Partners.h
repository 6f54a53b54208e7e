#pragma once
// Local stand-ins for the partner SDKs a mobile game links: an analytics SDK, a rewarded-ads SDK,
// the engine's own analytics service and an install-attribution SDK. Each keeps the shape of such
// an SDK (static calls, listener interfaces answered later in the frame loop) and records every
// call in the device's event file (SdkEvents). Listeners are components that implement the listener
// interface; one destroyed before its answer arrives is skipped.
//
// Main thread only. Reset() returns every backend to its first state (tests).
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/sdk/SdkEvents.h"

namespace engine::sdk {

void ResetPartners();

namespace analytics {

// The SDK's own settings object, authored in the startup scene; the SDK reads nothing from it here.
class SettingsComponent : public Component {};

// Outcomes of a tracking-authorisation request, in the SDK's order.
class TrackingListener {
public:
    virtual ~TrackingListener() = default;
    virtual void OnNotDetermined() = 0;
    virtual void OnRestricted() = 0;
    virtual void OnDenied() = 0;
    virtual void OnAuthorized() = 0;
};

// Severity scale of error events: debug 1, info 2, warning 3, error 4, critical 5.
inline constexpr int kSeverityError = 4;

void Initialize();
bool IsInitialized();
void SetCustomId(std::string_view userId);
void AddProgressionEvent(int status, std::string_view progression01,
                         std::optional<std::string_view> progression02 = std::nullopt);
void AddDesignEvent(std::string_view eventId, float value);
void AddErrorEvent(int severity, std::string_view message);
void AddResourceEvent(int flowType, std::string_view currency, float amount, std::string_view itemType,
                      std::string_view itemId);
// Answers the listener (a component implementing TrackingListener) in the next frame; the local
// SDK always authorises.
void RequestTrackingAuthorization(Component& listener);

}  // namespace analytics

namespace ads {

enum class InitializationError { UNKNOWN, INTERNAL_ERROR, INVALID_ARGUMENT, AD_BLOCKER_DETECTED };
enum class LoadError { UNKNOWN, INITIALIZE_FAILED, INTERNAL_ERROR, INVALID_ARGUMENT, NO_FILL, TIMEOUT };
enum class ShowError {
    UNKNOWN,
    NOT_INITIALIZED,
    NOT_READY,
    VIDEO_PLAYER_ERROR,
    INVALID_ARGUMENT,
    NO_CONNECTION
};
enum class ShowCompletionState { SKIPPED, COMPLETED, UNKNOWN };

std::string_view Name(InitializationError value);
std::string_view Name(LoadError value);
std::string_view Name(ShowError value);
std::string_view Name(ShowCompletionState value);

class InitializationListener {
public:
    virtual ~InitializationListener() = default;
    virtual void OnInitializationComplete() = 0;
    virtual void OnInitializationFailed(InitializationError error, const std::string& message) = 0;
};
class LoadListener {
public:
    virtual ~LoadListener() = default;
    virtual void OnAdLoaded(const std::string& unitId) = 0;
    virtual void OnAdFailedToLoad(const std::string& unitId, LoadError error, const std::string& message) = 0;
};
class ShowListener {
public:
    virtual ~ShowListener() = default;
    virtual void OnShowFailure(const std::string& unitId, ShowError error, const std::string& message) = 0;
    virtual void OnShowStart(const std::string& unitId) = 0;
    virtual void OnShowClick(const std::string& unitId) = 0;
    virtual void OnShowComplete(const std::string& unitId, ShowCompletionState state) = 0;
};

// How the local SDK answers; set by tests and by the answer file of `orn play`.
struct Behaviour {
    bool supported = true;         // IsSupported()
    bool initializeFails = false;  // OnInitializationFailed(INTERNAL_ERROR, ...)
    bool loadFails = false;        // OnAdFailedToLoad(NO_FILL, ...)
    ShowCompletionState show = ShowCompletionState::COMPLETED;
    int answerFrames = 1;  // frames until each answer
};
void SetBehaviour(const Behaviour& behaviour);
const Behaviour& GetBehaviour();

bool IsSupported();
// Listeners are components implementing the matching interface.
void Initialize(std::string_view gameId, bool testMode, bool enablePerPlacementLoad, Component* listener);
void Load(std::string_view unitId, Component* listener);
// A unit shows only after it loaded; otherwise OnShowFailure(NOT_READY). A shown unit must load again.
void Show(std::string_view unitId, Component* listener);
bool IsReady(std::string_view unitId);

}  // namespace ads

namespace service {

void CustomEvent(std::string_view name, const EventArgs* data);
void SetUserId(std::string_view userId);

}  // namespace service

namespace attribution {

enum class Environment { Sandbox, Production };
enum class LogLevel { Verbose, Debug, Info, Warn, Error, Assert, Suppress };

struct Config {
    std::string appToken;
    Environment environment = Environment::Sandbox;
    bool allowSuppressLogLevel = false;
    LogLevel logLevel = LogLevel::Info;
    bool sendInBackground = false;
};

// The SDK's own component; Start needs one to exist.
class TrackerComponent : public Component {};
// The name the SDK's own scene object is given.
inline constexpr std::string_view kObjectName = "OrnAttribution";

// Records the start; throws std::invalid_argument for an empty app token. Starting twice is ignored.
void Start(const Config& config);
bool IsStarted();

}  // namespace attribution

}  // namespace engine::sdk

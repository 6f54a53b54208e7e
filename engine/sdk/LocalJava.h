#pragma once
// The Java side of this machine: a backend for JavaBridge that knows the classes an Android build
// of the game ships (the engine's player activity, the publisher SDK "com.OrnSDK.VamuSDK" and its
// logger "com.OrnSDK.CLog") and answers calls from a script, the way the publisher's SDK answers
// through the send-message mechanism.
//
// An answer script is JSON:
//
//   { "answers": [
//       { "on": "Login", "reply": "loginSuccessCallback", "arg": "{\"uid\":\"1001\"}", "afterFrames": 3 },
//       { "on": "Pay",   "reply": "payErrorCallback",     "arg": "cancelled" },
//       { "on": "Initilize", "reply": "onInitSuccessCallback" } ],
//     "ads": { "supported": true, "initializeFails": false, "loadFails": false,
//              "show": "COMPLETED", "answerFrames": 1 } }
//
// Every answer whose "on" names the called static method of "com.OrnSDK.VamuSDK" (or of "class",
// when given) is posted to the scene object "target" (default "__VamuSDK") after "afterFrames"
// frames (default 1), with "arg" as its text argument when present; each matching call answers
// again. "ads" sets the local rewarded-ads SDK's behaviour (engine/sdk/Partners.h).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sdk/JavaBridge.h"
#include "engine/sdk/Partners.h"

namespace engine::sdk {

struct JavaAnswer {
    std::string on;
    std::string reply;
    std::optional<std::string> arg;
    std::string target = "__VamuSDK";
    std::string className = "com.OrnSDK.VamuSDK";
    int afterFrames = 1;
};

struct AnswerScript {
    std::vector<JavaAnswer> answers;
    std::optional<ads::Behaviour> ads;

    // Throws std::runtime_error naming the file and the place for unreadable or malformed scripts.
    static AnswerScript Load(const std::filesystem::path& file);
    static AnswerScript Parse(std::string_view json, std::string_view origin = "answer script");
};

class LocalJavaBackend final : public JavaBackend {
public:
    explicit LocalJavaBackend(AnswerScript script = {});

    bool HasClass(std::string_view className) const override;
    bool HasMember(std::string_view className, std::string_view member) const override;
    void OnCall(const JavaCall& call) override;

    const AnswerScript& GetScript() const { return script; }

private:
    AnswerScript script;
};

// Installs a LocalJavaBackend with the script (and its ads behaviour) as the bridge's backend.
void UseLocalJava(AnswerScript script = {});

}  // namespace engine::sdk

/*
 * Acts as the Java side by checking names against a fixed class table and answering static calls
 * from a parsed script. Parse reads the JSON into record structs, checks them and copies them into
 * an AnswerScript. UseLocalJava then applies the ads part and gives the rest to a backend, whose
 * OnCall posts the matching answers through Messages, so replies arrive in a later frame and not
 * inside the call.
 */
#include "engine/sdk/LocalJava.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/core/WholeFile.h"
#include "engine/sdk/Messages.h"
#include "engine/serialize/JsonMapper.h"

namespace engine::sdk {
namespace {

// The views do not own their text; they point at string literals and a constant, which outlive the
// table.
struct KnownClass {
    std::string_view name;
    std::vector<std::string_view> members;
};

const std::array<KnownClass, 3>& KnownClasses() {
    static const std::array<KnownClass, 3> classes = {{
        {kPlayerActivityClass, {"currentActivity"}},
        {"com.OrnSDK.VamuSDK",
         {"Initilize", "Login", "Logout", "Exit", "Pay", "Event", "RealNameVerify", "SubmitRoleData",
          "AccountCenter", "RewardVideoAd", "Test1", "Test2", "Test3"}},
        {"com.OrnSDK.CLog", {"SetIsShowLog"}},
    }};
    return classes;
}

// The pointer leads into the static table, so it stays valid until the program ends; null means
// the class is unknown.
const KnownClass* FindClass(std::string_view name) {
    for (const auto& c : KnownClasses())
        if (c.name == name) return &c;
    return nullptr;
}

// The file's own shape: JSON keys differ from the C++ members where a C++ keyword or clarity asks.
struct AnswerRecord {
    std::string on;
    std::string reply;
    std::optional<std::string> arg;
    // Optional, so that Parse can tell an absent key from a given one and keep JavaAnswer's own
    // default for it.
    std::optional<std::string> target;
    std::optional<std::string> className;
    int afterFrames = 1;
};
ORN_JSON_RECORD(AnswerRecord, on, reply, arg, target, className, afterFrames)

inline constexpr std::pair<ads::ShowCompletionState, std::string_view> kShowStates[] = {
    {ads::ShowCompletionState::SKIPPED, "SKIPPED"},
    {ads::ShowCompletionState::COMPLETED, "COMPLETED"},
    {ads::ShowCompletionState::UNKNOWN, "UNKNOWN"}};

struct AdsRecord {
    bool supported = true;
    bool initializeFails = false;
    bool loadFails = false;
    // Kept as text here; Parse turns it into a ShowCompletionState through kShowStates.
    std::string show = "COMPLETED";
    int answerFrames = 1;
};
ORN_JSON_RECORD(AdsRecord, supported, initializeFails, loadFails, show, answerFrames)

struct ScriptRecord {
    std::vector<AnswerRecord> answers;
    std::optional<AdsRecord> ads;
};
ORN_JSON_RECORD(ScriptRecord, answers, ads)

}  // namespace

AnswerScript AnswerScript::Parse(std::string_view json, std::string_view origin) {
    ScriptRecord record;
    try {
        ReadJsonInto(json, record);
    } catch (const std::exception& e) {
        // Puts the origin in front of the reader's message, so that the error tells which script
        // is broken.
        throw std::runtime_error(std::string(origin) + ": " + e.what());
    }
    AnswerScript script;
    for (std::size_t i = 0; i < record.answers.size(); ++i) {
        const auto& a = record.answers[i];
        // Counts from 0: a fault in the second answer of the default origin reads "answer script:
        // answers[1]: ...".
        const std::string where = std::string(origin) + ": answers[" + std::to_string(i) + "]";
        if (a.on.empty() || a.reply.empty())
            throw std::runtime_error(where + ": \"on\" and \"reply\" must be named");
        // Zero passes and acts like 1, because Messages delivers no earlier than the next frame.
        if (a.afterFrames < 0) throw std::runtime_error(where + ": \"afterFrames\" must not be negative");
        JavaAnswer answer;
        answer.on = a.on;
        answer.reply = a.reply;
        answer.arg = a.arg;
        if (a.target) answer.target = *a.target;
        if (a.className) answer.className = *a.className;
        answer.afterFrames = a.afterFrames;
        script.answers.push_back(std::move(answer));
    }
    if (record.ads) {
        ads::Behaviour behaviour;
        behaviour.supported = record.ads->supported;
        behaviour.initializeFails = record.ads->initializeFails;
        behaviour.loadFails = record.ads->loadFails;
        // Unlike afterFrames, a value below 1 is raised and not refused. With 0, the start and
        // completion of a show would fall in the same frame, since the queue lifts a wait of 0 to
        // 1 and completion waits one frame more than the start.
        behaviour.answerFrames = std::max(1, record.ads->answerFrames);
        // The match is exact and case-sensitive, so "completed" is refused with the error below.
        const auto* state = std::find_if(std::begin(kShowStates), std::end(kShowStates),
                                         [&](const auto& p) { return p.second == record.ads->show; });
        if (state == std::end(kShowStates))
            throw std::runtime_error(
                std::string(origin) +
                ": ads.show must be \"COMPLETED\", \"SKIPPED\" or \"UNKNOWN\", found \"" + record.ads->show +
                "\"");
        behaviour.show = state->first;
        script.ads = behaviour;
    }
    return script;
}

AnswerScript AnswerScript::Load(const std::filesystem::path& file) {
    return Parse(ReadWholeFile(file), file.string());
}

LocalJavaBackend::LocalJavaBackend(AnswerScript s) : script(std::move(s)) {}

bool LocalJavaBackend::HasClass(std::string_view className) const {
    return FindClass(className) != nullptr;
}

bool LocalJavaBackend::HasMember(std::string_view className, std::string_view member) const {
    const KnownClass* c = FindClass(className);
    // An unknown class has no members, so the null check answers false before the list is read.
    return c && std::find(c->members.begin(), c->members.end(), member) != c->members.end();
}

void LocalJavaBackend::OnCall(const JavaCall& call) {
    // Constructions and field reads are accepted but get no scripted answer.
    if (call.kind != JavaCallKind::CallStatic) return;
    // The loop does not stop at the first match: two answers for "Login" are both posted, and with
    // equal afterFrames they arrive in script order.
    for (const auto& answer : script.answers)
        if (answer.on == call.member && answer.className == call.className)
            Messages::Post(answer.target, answer.reply, answer.arg, answer.afterFrames);
}

void UseLocalJava(AnswerScript script) {
    // Must come before the move below, which empties the script. A script without an ads part
    // leaves the ads behaviour as it was.
    if (script.ads) ads::SetBehaviour(*script.ads);
    JavaBridge::SetBackend(std::make_unique<LocalJavaBackend>(std::move(script)));
}

}  // namespace engine::sdk

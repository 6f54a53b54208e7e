#pragma once
// The send-message mechanism: a message names a scene object and a method, with at most one text
// argument. Platform code (the Java side, partner SDKs) answers this way, without knowing any
// component type: the receiving components implement MessageReceiver.
//
// Main thread only. Posted messages are delivered in the frame loop's early phase, in the order
// posted, once their frame count has passed; a receiver that throws is logged and the rest go on.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine::sdk {

// Mixed into a Component to receive messages. Answers whether it knows the method.
class MessageReceiver {
public:
    virtual ~MessageReceiver() = default;
    virtual bool ReceiveMessage(std::string_view method, const std::optional<std::string>& arg) = 0;
};

class Messages {
public:
    // Delivers now to every receiver on the first live scene object of that name. Answers how many
    // receivers took it; none (no object, or no component knows the method) logs a warning.
    static int Send(std::string_view objectName, std::string_view method,
                    std::optional<std::string> arg = {});
    // Delivers with Send in the early phase of the frame that comes `afterFrames` frames from now
    // (0 and 1 both mean the next frame).
    static void Post(std::string objectName, std::string method, std::optional<std::string> arg = {},
                     int afterFrames = 1);
    // Runs `action` in the early phase `afterFrames` frames from now, like a posted message; the
    // partner backends deliver their listener calls this way.
    static void PostAction(std::function<void()> action, int afterFrames = 1);
    // Messages and actions waiting for their frame.
    static std::size_t PendingCount();
    // Drops everything pending (tests, shutdown).
    static void Clear();
};

}  // namespace engine::sdk

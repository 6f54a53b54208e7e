#pragma once
// The record of what the local partner backends were asked to do: one JSON object per line in
// "<device root>/sdk-events.jsonl", appended as calls arrive, so tests, `orn play` and people can
// read what the game reported. Outside the persistent data directory, so no download can touch it.
// Main thread only; needs an open device (without one, lines are only logged).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

namespace engine::sdk {

// A value of an event's argument map.
using EventValue = std::variant<bool, std::int64_t, double, std::string>;
using EventArgs = std::map<std::string, EventValue>;

nlohmann::json ToJson(const EventValue& value);
nlohmann::json ToJson(const EventArgs& args);

class SdkEvents {
public:
    // Appends {"sdk": sdk, "event": event, ...fields, "frame": n}. A failed write is logged as an error.
    static void Write(std::string_view sdk, std::string_view event,
                      nlohmann::json fields = nlohmann::json::object());
    static std::string FileName() { return "sdk-events.jsonl"; }
};

}  // namespace engine::sdk

/*
 * Turns a JSON timeline of gestures into finger strokes and plays them into the touch source.
 * Parse throws std::runtime_error at the first problem it finds; otherwise it gives strokes sorted
 * by start time in which no finger overlaps itself. TouchScriptPlayer keeps a state and a last
 * position for each stroke, at the stroke's own index, and Feed takes strokes from Pending through
 * Down to Done as time passes. Start registers a feeder that holds the player's address, so
 * stopping, destroying or moving the player has to withdraw it or register it anew.
 */
#include "engine/ui/TouchScript.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/core/Time.h"
#include "engine/core/WholeFile.h"
#include "engine/ui/Touches.h"

namespace engine::ui {

namespace {

using nlohmann::json;

// Reads the fields of one gesture and puts `where` in front of its error messages. `entry` refers
// into the parsed document, so a reader must not outlive that.
struct EntryReader {
    const json& entry;
    std::string where;

    [[noreturn]] void Fail(std::string_view field, std::string_view reason) const {
        throw std::runtime_error(fmt::format("{}: field \"{}\" {}", where, field, reason));
    }
    // A field written as null counts as present: it fails the number check instead of taking the
    // fallback.
    float Number(const char* field, std::optional<float> fallback = {}) const {
        const auto it = entry.find(field);
        if (it == entry.end()) {
            if (fallback) return *fallback;
            Fail(field, "is missing");
        }
        if (!it->is_number()) Fail(field, "must be a number");
        const double v = it->get<double>();
        // Beyond a float's range the conversion would not even be defined.
        if (!std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max())
            Fail(field, "must be finite");
        return static_cast<float>(v);
    }
    int Id(const json& value, std::string_view field) const {
        // Refuses 1.0 as well, since JSON floats are not integers here. An unsigned value beyond
        // the int64 range turns negative in the conversion below and fails the range check.
        if (!value.is_number_integer()) Fail(field, "must be an integer finger id");
        const auto id = value.get<std::int64_t>();
        if (id < 0 || id > 1'000'000) Fail(field, "must be a finger id from 0 to 1000000");
        return static_cast<int>(id);
    }
    glm::vec2 Point(const json& value, std::string_view field) const {
        if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
            Fail(field, "must be [x, y]");
        const glm::vec2 p{value[0].get<float>(), value[1].get<float>()};
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) Fail(field, "must be finite");
        return p;
    }
    const json& Require(const char* field) const {
        const auto it = entry.find(field);
        if (it == entry.end()) Fail(field, "is missing");
        return *it;
    }
    // Makes a misspelt optional field an error; "presure" would otherwise be passed over and the
    // default pressure used.
    void OnlyFields(std::initializer_list<std::string_view> known) const {
        for (const auto& [key, value] : entry.items())
            if (std::find(known.begin(), known.end(), key) == known.end())
                throw std::runtime_error(fmt::format("{}: unknown field \"{}\"", where, key));
    }
};

}  // namespace

TouchScript TouchScript::Load(const std::filesystem::path& path) {
    std::string text;
    try {
        text = ReadWholeFile(path);
    } catch (const std::exception& error) {
        throw std::runtime_error(fmt::format("touch script {}: {}", path.string(), error.what()));
    }
    // Outside the try block, because Parse already puts the name in its messages and they would be
    // prefixed twice.
    return Parse(text, path.string());
}

TouchScript TouchScript::Parse(std::string_view text, std::string_view name) {
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& error) {
        // A number too large for a double is an out_of_range, not a parse_error: both are bad text.
        throw std::runtime_error(fmt::format("touch script {}: not JSON: {}", name, error.what()));
    }
    if (!doc.is_object()) throw std::runtime_error(fmt::format("touch script {}: expected an object", name));
    TouchScript script;
    for (const auto& [key, value] : doc.items()) {
        if (key == "pressureSupported") {
            if (!value.is_boolean())
                throw std::runtime_error(
                    fmt::format("touch script {}: \"pressureSupported\" must be true or false", name));
            script.pressureSupported = value.get<bool>();
        } else if (key != "gestures") {
            throw std::runtime_error(fmt::format("touch script {}: unknown field \"{}\"", name, key));
        }
    }
    const auto gestures = doc.find("gestures");
    // An empty list is accepted: the script then has no strokes, lasts 0 seconds and its player is
    // finished from the start.
    if (gestures == doc.end() || !gestures->is_array())
        throw std::runtime_error(fmt::format("touch script {}: \"gestures\" must be a list", name));

    for (std::size_t i = 0; i < gestures->size(); ++i) {
        const json& g = (*gestures)[i];
        const std::string where = fmt::format("touch script {}: gesture {}", name, i);
        if (!g.is_object()) throw std::runtime_error(where + ": expected an object");
        const EntryReader r{g, where};
        const json& typeValue = r.Require("type");
        // Without this check the conversion below would throw the JSON library's own exception,
        // which is no std::runtime_error and does not name the gesture.
        if (!typeValue.is_string()) r.Fail("type", "must be a text");
        const std::string type = typeValue.get<std::string>();
        if (type != "tap" && type != "longPress" && type != "drag" && type != "twoFinger")
            r.Fail("type", "must be \"tap\", \"longPress\", \"drag\" or \"twoFinger\"");
        TouchStroke s;
        s.start = r.Number("at");
        if (s.start < 0) r.Fail("at", "must not be negative");
        s.pressure = r.Number("pressure", 1.0f);
        if (s.pressure < 0) r.Fail("pressure", "must not be negative");
        const float duration =
            r.Number("duration", type == "tap" ? std::optional<float>(0.05f) : std::nullopt);
        if (duration < 0) r.Fail("duration", "must not be negative");
        // Two finite floats can still add up to infinity, hence the check on the sum.
        s.end = s.start + duration;
        if (!std::isfinite(s.end)) r.Fail("duration", "ends the gesture beyond the largest time");

        if (type == "tap" || type == "longPress") {
            r.OnlyFields({"type", "at", "id", "position", "duration", "pressure"});
            // The contains check is needed: operator[] on a const JSON object must not be given a
            // missing key.
            s.id = g.contains("id") ? r.Id(g["id"], "id") : 0;
            s.from = s.to = r.Point(r.Require("position"), "position");
            script.strokes.push_back(s);
        } else if (type == "drag") {
            r.OnlyFields({"type", "at", "id", "from", "to", "duration", "pressure"});
            s.id = g.contains("id") ? r.Id(g["id"], "id") : 0;
            s.from = r.Point(r.Require("from"), "from");
            s.to = r.Point(r.Require("to"), "to");
            script.strokes.push_back(s);
        } else if (type == "twoFinger") {
            r.OnlyFields({"type", "at", "ids", "from", "to", "duration", "pressure"});
            const json& ids = r.Require("ids");
            const json& from = r.Require("from");
            const json& to = r.Require("to");
            if (!ids.is_array() || ids.size() != 2) r.Fail("ids", "must list two finger ids");
            if (!from.is_array() || from.size() != 2) r.Fail("from", "must list two points");
            if (!to.is_array() || to.size() != 2) r.Fail("to", "must list two points");
            // Splits the gesture into two strokes that share start, end and pressure. Entry f of
            // "ids", "from" and "to" belongs to the same finger: ids [0, 1] with from [[400, 900],
            // [700, 900]] puts finger 1 down at (700, 900).
            for (std::size_t f = 0; f < 2; ++f) {
                TouchStroke finger = s;
                finger.id = r.Id(ids[f], "ids");
                finger.from = r.Point(from[f], "from");
                finger.to = r.Point(to[f], "to");
                script.strokes.push_back(finger);
            }
            // Compares the two strokes just added, so it has to run before the sort moves them
            // apart.
            if (script.strokes.back().id == script.strokes[script.strokes.size() - 2].id)
                r.Fail("ids", "must name two different fingers");
        }
    }
    // The overlap check below relies on this order: with a before b, b.start <= a.end is enough to
    // show that they overlap.
    std::stable_sort(script.strokes.begin(), script.strokes.end(),
                     [](const TouchStroke& a, const TouchStroke& b) { return a.start < b.start; });
    // A finger is down from its start to its end inclusive: the next press needs a later frame.
    for (std::size_t i = 0; i < script.strokes.size(); ++i)
        for (std::size_t j = i + 1; j < script.strokes.size(); ++j) {
            // Compares all pairs, not just neighbours, since strokes of other fingers may lie
            // between two of the same one. A finger down from 1.0 to 1.5 may not press again at
            // 1.5.
            const TouchStroke& a = script.strokes[i];
            const TouchStroke& b = script.strokes[j];
            if (a.id == b.id && b.start <= a.end)
                throw std::runtime_error(fmt::format(
                    "touch script {}: finger {} is still down at {} s when another gesture presses it", name,
                    a.id, b.start));
        }
    return script;
}

// Strokes are sorted by start, not end, so the last one need not finish last: a drag from 0 to 3
// outlasts a tap at 1.
float TouchScript::GetDuration() const {
    float end = 0;
    for (const TouchStroke& s : strokes) end = std::max(end, s.end);
    return end;
}

// The sizes are read from the member `script`, which is declared, and so initialised, before the
// two vectors; `s` has been moved from by then.
TouchScriptPlayer::TouchScriptPlayer(TouchScript s)
    : script(std::move(s)),
      states(script.GetStrokes().size(), StrokeState::Pending),
      lastPositions(script.GetStrokes().size()) {}

TouchScriptPlayer::TouchScriptPlayer(TouchScriptPlayer&& other) noexcept
    : onPress(std::move(other.onPress)),
      script(std::move(other.script)),
      states(std::move(other.states)),
      lastPositions(std::move(other.lastPositions)),
      finished(other.finished),
      startTime(other.startTime) {
    // A running feeder points at the moved-from player: take it over.
    if (other.feederId != 0) {
        // The stroke list has already moved here, so this removes the old feeder without lifting
        // any finger. Fingers that are down stay in `states`, and the kept startTime lets playback
        // go on where it was.
        other.Stop();
        Start();
    }
}

TouchScriptPlayer::~TouchScriptPlayer() {
    Stop();
}

void TouchScriptPlayer::Start() {
    Touches::SetPressureSupported(script.IsPressureSupported());
    // The touch source calls this before it takes the frame's queued changes, so what Feed queues
    // can take effect in the same frame.
    feederId = Touches::SetFeeder([this](float gameTime) {
        if (startTime < 0) startTime = gameTime;
        Feed(gameTime - startTime);
    });
}

void TouchScriptPlayer::Stop() {
    if (feederId == 0) return;
    // Ignored by the touch source if another feeder has been set since, so stopping an old player
    // leaves a newer one running.
    Touches::RemoveFeeder(feederId);
    feederId = 0;
    const auto& strokes = script.GetStrokes();
    for (std::size_t i = 0; i < strokes.size(); ++i)
        if (states[i] == StrokeState::Down) {
            Touches::Up(strokes[i].id);
            // Done keeps a later Feed from moving a finger that was lifted here. Strokes still
            // Pending are not counted, so a player stopped early does not report itself finished.
            states[i] = StrokeState::Done;
            ++finished;
        }
}

// Goes through the strokes in start order, so when a long step covers two strokes of one finger,
// the first one's release is queued before the second one's press.
void TouchScriptPlayer::Feed(float elapsed) {
    const auto& strokes = script.GetStrokes();
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        const TouchStroke& s = strokes[i];
        if (states[i] == StrokeState::Done || elapsed < s.start) continue;
        if (states[i] == StrokeState::Pending) {
            if (onPress) onPress(i, s);
            Touches::Down(s.id, s.from, s.pressure);
            lastPositions[i] = s.from;
            states[i] = StrokeState::Down;
        }
        const float span = s.end - s.start;
        // A stroke of zero length jumps to its end, which avoids dividing by zero. For a drag from
        // x 200 to 500 starting at 3.0 and lasting 0.4, elapsed 3.1 gives t = 0.25 and x = 275.
        const float t = span > 0 ? std::min(1.0f, (elapsed - s.start) / span) : 1.0f;
        const glm::vec2 at = s.from + (s.to - s.from) * t;
        // Holds and taps have equal ends, so they queue no moves.
        if (at != lastPositions[i]) {
            Touches::Move(s.id, at, s.pressure);
            lastPositions[i] = at;
        }
        // One call may queue both press and release if a step jumps over the whole stroke. The
        // touch source then applies the press and holds the release back until the next frame, so
        // a short tap is still seen.
        if (elapsed >= s.end) {
            Touches::Up(s.id);
            states[i] = StrokeState::Done;
            ++finished;
        }
    }
}

}  // namespace engine::ui

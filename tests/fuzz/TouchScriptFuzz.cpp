// Touch scripts are written by hand and handed to `orn play`. Parsing either fails with a
// std::runtime_error naming the script or gives strokes that playback can trust: finite times and
// positions, ordered by start, each ending no earlier than it starts, and no finger pressed twice
// while it is down.
#include <cmath>
#include <stdexcept>

#include "engine/ui/TouchScript.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
bool Finite(glm::vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::ui::TouchScript script;
    try {
        script = engine::ui::TouchScript::Parse(OrnFuzz::Text(data, size), "fuzz");
    } catch (const std::runtime_error& error) {
        ORN_FUZZ_CHECK(std::string_view(error.what()).find("fuzz") != std::string_view::npos);
        return 0;
    }
    const auto& strokes = script.GetStrokes();
    float duration = 0;
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        const engine::ui::TouchStroke& s = strokes[i];
        ORN_FUZZ_CHECK(std::isfinite(s.start) && std::isfinite(s.end) && std::isfinite(s.pressure));
        ORN_FUZZ_CHECK(s.start >= 0 && s.end >= s.start && s.pressure >= 0);
        ORN_FUZZ_CHECK(s.id >= 0 && s.id <= 1'000'000);
        ORN_FUZZ_CHECK(Finite(s.from) && Finite(s.to));
        if (i > 0) ORN_FUZZ_CHECK(strokes[i - 1].start <= s.start);
        for (std::size_t j = i + 1; j < strokes.size(); ++j)
            ORN_FUZZ_CHECK(strokes[j].id != s.id || strokes[j].start > s.end);
        duration = std::max(duration, s.end);
    }
    ORN_FUZZ_CHECK(script.GetDuration() == duration);
    return 0;
}

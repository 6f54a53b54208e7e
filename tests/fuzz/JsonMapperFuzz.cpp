// The record mapper under every value kind it supports. A text either fails with JsonError or
// reads into a record whose written form reads back to the same written form.
#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/serialize/JsonMapper.h"
#include "tests/fuzz/FuzzSupport.h"

namespace OrnFuzz {

enum class Mode { Off, Slow, Fast };
inline constexpr std::pair<Mode, std::string_view> kModeNames[] = {
    {Mode::Off, "Off"}, {Mode::Slow, "Slow"}, {Mode::Fast, "Fast"}};
// The pointer is never read and only carries the enum type, so a call with a Mode* selects this
// table. Returning a reference to the array keeps its length in the type.
constexpr const auto& OrnJsonEnumNames(const Mode*) {
    return kModeNames;
}

struct Leaf {
    std::int8_t tiny = 0;
    std::uint16_t port = 0;
    std::optional<std::string> label;
};
ORN_JSON_RECORD(Leaf, tiny, port, label)

struct Everything {
    bool flag = false;
    std::int32_t count = 0;
    std::uint32_t mask = 0;
    std::int64_t big = 0;
    std::uint64_t huge = 0;
    float ratio = 0;
    double precise = 0;
    std::string name;
    std::optional<std::int32_t> maybe;
    std::vector<std::int32_t> numbers;
    std::list<Leaf> leaves;
    std::optional<std::vector<double>> samples;
    Mode mode = Mode::Off;
    std::vector<std::vector<std::string>> grid;
    Leaf leaf;
};
ORN_JSON_RECORD(Everything, flag, count, mask, big, huge, ratio, precise, name, maybe, numbers, leaves,
                samples, mode, grid, leaf)

template <class T>
void RoundTrip(std::string_view text) {
    T value{};
    try {
        engine::ReadJsonInto(text, value);
    } catch (const engine::JsonError&) {
        // Only JsonError counts as a refusal; anything else thrown while reading escapes and ends
        // the run as a crash.
        return;
    }
    // From here on nothing is caught: once a text was accepted, a JsonError from writing or
    // rereading it is itself a finding.
    const std::string written = engine::WriteJson(value);
    const std::string pretty = engine::WriteJson(value, 2);
    // Reading the indented form and then comparing compact forms covers both layouts with one
    // check. Text is compared because the records declare no equality.
    const T again = engine::ReadJson<T>(pretty);
    ORN_FUZZ_CHECK(engine::WriteJson(again) == written);
}

}  // namespace OrnFuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = OrnFuzz::Text(data, size);
    OrnFuzz::RoundTrip<OrnFuzz::Everything>(text);
    // Roots other than a record: one that may be absent, and below it a bare array.
    OrnFuzz::RoundTrip<std::optional<std::vector<OrnFuzz::Leaf>>>(text);
    OrnFuzz::RoundTrip<std::vector<float>>(text);
    return 0;
}

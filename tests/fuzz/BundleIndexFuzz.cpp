// The index "bundle.json" of a bundle file. Parsing either fails with BundleIndexError or gives an
// index that passes its own check and reads back equal from its written form.
#include "engine/bundle/BundleIndex.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

bool SameIndex(const engine::BundleIndex& a, const engine::BundleIndex& b) {
    if (a.name != b.name || a.assets.size() != b.assets.size() || a.scenes.size() != b.scenes.size())
        return false;
    for (std::size_t i = 0; i < a.assets.size(); ++i)
        if (a.assets[i].name != b.assets[i].name || a.assets[i].type != b.assets[i].type ||
            a.assets[i].entry != b.assets[i].entry)
            return false;
    for (std::size_t i = 0; i < a.scenes.size(); ++i)
        if (a.scenes[i].name != b.scenes[i].name || a.scenes[i].entry != b.scenes[i].entry) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = OrnFuzz::Text(data, size);
    // An archive that lacks every entry whose name starts with "missing" exercises that refusal too.
    const auto entryExists = [](std::string_view entry) { return !entry.starts_with("missing"); };
    engine::BundleIndex index;
    try {
        index = engine::BundleIndex::Parse(text, entryExists);
    } catch (const engine::BundleIndexError&) {
        return 0;
    }
    index.Check();
    const engine::BundleIndex again = engine::BundleIndex::Parse(index.ToJson(), entryExists);
    ORN_FUZZ_CHECK(SameIndex(index, again));
    return 0;
}

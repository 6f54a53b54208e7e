// The version server's reply. Reading either fails with JsonError or gives a record whose written
// form reads back to the same record.
#include "engine/serialize/JsonCursor.h"
#include "shell/update/VersionInfo.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = OrnFuzz::Text(data, size);
    try {
        if (const auto record = Orn::VersionInfo::FromJson(text)) {
            Orn::VersionInfo copy = *record;
            const std::string written = copy.ToJson();
            const auto again = Orn::VersionInfo::FromJson(written);
            ORN_FUZZ_CHECK(again.has_value());
            ORN_FUZZ_CHECK(again->ToJson() == written);
            copy.NormaliseResURL();
            if (copy.ResURL) ORN_FUZZ_CHECK(copy.ResURL->ends_with('/') && !copy.ResURL->ends_with("//"));
        }
    } catch (const engine::JsonError&) {
    }
    try {
        for (const auto& record : Orn::VersionInfo::ListFromJson(text)) (void)record.ToJson();
    } catch (const engine::JsonError&) {
    }
    return 0;
}

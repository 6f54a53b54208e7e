// The device profile "device.json" is edited by hand and by tools. Reading either fails with a
// std::runtime_error naming the reason or gives a profile that saves and loads back equal.
#include <stdexcept>

#include "engine/app/DeviceProfile.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::DeviceProfile profile;
    try {
        profile = engine::DeviceProfile::FromJson(OrnFuzz::Text(data, size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::string written = profile.ToJson();
    ORN_FUZZ_CHECK(engine::DeviceProfile::FromJson(written) == profile);
    return 0;
}

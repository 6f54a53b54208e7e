// The resource manifest "ABFiles.txt" arrives from the resource server. Whatever it holds, reading
// it either fails with ManifestError or yields a manifest that the shell writes back and reads
// again unchanged (the device's copy is made exactly that way).
#include "shell/update/ABResInfo.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

void ExpectSame(const Orn::ABResInfo& a, const Orn::ABResInfo& b) {
    ORN_FUZZ_CHECK(a.Version == b.Version);
    ORN_FUZZ_CHECK(a.VersionData == b.VersionData);
    ORN_FUZZ_CHECK(a.dicFileInfo.size() == b.dicFileInfo.size());
    auto other = b.dicFileInfo.begin();
    for (const auto& entry : a.dicFileInfo) {
        const Orn::ABResFile& x = *entry;
        const Orn::ABResFile& y = **other++;
        ORN_FUZZ_CHECK(x.File == y.File);
        ORN_FUZZ_CHECK(x.MD5 == y.MD5);
        ORN_FUZZ_CHECK(x.Size == y.Size);
        ORN_FUZZ_CHECK(x.isStreaming == y.isStreaming);
        ORN_FUZZ_CHECK(x.Version == y.Version);
        ORN_FUZZ_CHECK(b.dicFileInfo.Find(x.File) == &y);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks where the manifest came from, which decides the default device state.
    const bool isStreaming = (data[0] & 1) != 0;
    const std::string_view text = OrnFuzz::Text(data + 1, size - 1);
    try {
        const Orn::ABResInfo manifest(text, isStreaming);
        const std::string written = manifest.GetFileText(manifest.Version);
        const Orn::ABResInfo again(written, !isStreaming);
        ExpectSame(manifest, again);
        ORN_FUZZ_CHECK(again.GetFileText(again.Version) == written);
    } catch (const Orn::ManifestError&) {
    }
    return 0;
}

// The Base64 and DES text forms of downloaded data. Decoding either fails as documented (an
// invalid_argument from Base64, an empty result from the DES text form, a CryptographicError from
// the byte form) or succeeds; encoding then decoding gives back the input.
#include <cstring>
#include <stdexcept>
#include <vector>

#include "shell/update/codec/MD5Utils.h"
#include "shell/update/codec/detail/Base64.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::int32_t key = 0;
    std::memcpy(&key, data, sizeof key);
    const std::span<const std::uint8_t> rest = OrnFuzz::Bytes(data + 4, size - 4);
    const std::string_view text = OrnFuzz::Text(data + 4, size - 4);

    try {
        const std::vector<std::uint8_t> decoded = Orn::detail::Base64Decode(text);
        ORN_FUZZ_CHECK(decoded.size() <= text.size() / 4 * 3);
    } catch (const std::invalid_argument&) {
    }
    ORN_FUZZ_CHECK(Orn::detail::Base64Decode(Orn::detail::Base64Encode(rest)) ==
                   std::vector<std::uint8_t>(rest.begin(), rest.end()));

    // The text form swallows every fault of the data; only key derivation can raise, and only in
    // the encrypting direction.
    (void)Orn::MD5Utils::DecryptDES(text, key);
    try {
        (void)Orn::MD5Utils::DecryptDES(rest, key);
    } catch (const Orn::CryptographicError&) {
    } catch (const std::invalid_argument&) {  // a key whose derived text is too short
    }
    try {
        const std::vector<std::uint8_t> sealed = Orn::MD5Utils::EncryptDES(rest, key);
        ORN_FUZZ_CHECK(sealed.size() % 8 == 0 && sealed.size() > rest.size());
        ORN_FUZZ_CHECK(Orn::MD5Utils::DecryptDES(sealed, key) ==
                       std::vector<std::uint8_t>(rest.begin(), rest.end()));
    } catch (const std::invalid_argument&) {
    }
    return 0;
}

#pragma once
// The size text of the update screen's messages: "1.00M", "1024.00K", "0.00K".
#include <cstdint>
#include <string>

namespace Orn {

// Above 1 MiB in "M", otherwise (1 MiB itself included) in "K", always with two decimals. The
// quotient is taken in single precision, as the progress figures beside it are; halves of the last
// digit round away from zero.
std::string ManifestSizeString(std::uint64_t size);

}  // namespace Orn

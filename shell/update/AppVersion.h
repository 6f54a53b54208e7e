#pragma once
// Application versions as the version server and the device give them: dotted texts ("1.10.0").
// Stateless; any thread.
#include <string_view>

namespace Orn {

// Orders two dotted versions part by part: -1, 0 or 1. A part's leading decimal digits compare as
// a number of any length ("10" above "9", leading zeros ignored); what follows them, or a part
// without digits, compares as text after that, and a part without digits sorts after every part
// that starts with a number. Missing parts count as "0", so "1.2" equals "1.2.0".
int CompareAppVersions(std::string_view a, std::string_view b);

}  // namespace Orn

#pragma once
// Internal to shell/update.
#include <string>

namespace Orn::detail {

// Local time in the universal sortable form "yyyy-MM-dd HH:mm:ssZ" with a literal Z: only a cache
// buster, so the zone mismatch is harmless and matches what servers of this protocol already see.
std::string SortableLocalTime();

}  // namespace Orn::detail

/*
 * Formats the device's local time down to the second, year first, for the version request's
 * address.
 */
#include "shell/update/detail/CacheBuster.h"

#include <ctime>

namespace Orn::detail {

std::string SortableLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", &local);
    return text;
}

}  // namespace Orn::detail

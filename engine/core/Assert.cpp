#include "engine/core/Assert.h"

#include <cstdio>
#include <cstdlib>

namespace engine::detail {

void AssertFailed(const char* condition, std::string_view message, const char* file, int line) noexcept {
    // No logger: the engine log may be what broke, and a check must report before anything else runs.
    std::fprintf(stderr, "%s:%d: internal check failed: %s: %.*s\n", file, line, condition,
                 static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace engine::detail

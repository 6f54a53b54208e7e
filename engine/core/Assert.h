#pragma once
// The cheap tier of internal checks: ORN_ASSERT(cond, msg) states an invariant of our own code (a
// programmer error when it breaks, never bad input). On in builds without NDEBUG (Debug) and in
// every sanitizer build; compiled out elsewhere (Release, RelWithDebInfo, MinSizeRel), where the
// condition is not evaluated but still compiled, so a variable used only in a check raises no
// warning. A failed check prints the condition, the message and the place to stderr and aborts.
// The deep walks of ORN_VALIDATE are a separate, slower tier.
//
// ORN_ASSERTS is 1 where checks are on (the build may set it; sanitizer builds do).
#include <string_view>

#ifndef ORN_ASSERTS
#ifdef NDEBUG
#define ORN_ASSERTS 0
#else
#define ORN_ASSERTS 1
#endif
#endif

namespace engine::detail {
[[noreturn, gnu::cold]] void AssertFailed(const char* condition, std::string_view message, const char* file,
                                          int line) noexcept;
}  // namespace engine::detail

#if ORN_ASSERTS
#define ORN_ASSERT(cond, msg)                                                 \
    do {                                                                      \
        if (!(cond)) [[unlikely]]                                             \
            ::engine::detail::AssertFailed(#cond, (msg), __FILE__, __LINE__); \
    } while (false)
#else
#define ORN_ASSERT(cond, msg) static_cast<void>(sizeof((cond) ? 1 : 0) + sizeof(msg))
#endif

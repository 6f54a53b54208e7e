#pragma once
#include <cstdint>

namespace Orn {

// The stock open/close animations of screens (UIMgr::UIAnim).
enum class EUIAnim : std::int32_t { None = 0, FadeIn = 1, FadeOut = 2, ScaleIn = 3, ScaleOut = 4 };

}  // namespace Orn

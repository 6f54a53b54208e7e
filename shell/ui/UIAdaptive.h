#pragma once
// Keeps one UI node where the cut-out insets want it, for nodes that must not simply follow the
// padded layers: backgrounds reaching the physical edges, bars hugging the top, items centred in the
// usable area. Every Reset starts from the values the node had when the component was created, so
// repeated resets never accumulate. Main thread only.
#include <cstdint>

#include <glm/vec2.hpp>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/RectNode.h"

namespace Orn {

enum class EAdaptiveType : std::int32_t {
    None = 0,
    FullBackground = 1,
    Top = 2,
    Botton = 3,
    Left = 4,
    Right = 5,
    Center = 6
};

class UIAdaptive : public engine::Component {
public:
    // The own rect node, taken on creation; none when the node is not a rect node.
    engine::Handle<engine::ui::RectNode> rectTransform;
    EAdaptiveType AdaptiveType = EAdaptiveType::None;
    glm::vec2 anchoredPosition{0.0f};
    glm::vec2 offsetMax{0.0f};
    glm::vec2 offsetMin{0.0f};
    std::int32_t lastCutoutsHeight = 0;

    // Applies the rule from the authored values and the UI manager's current insets. Without a
    // rect node nothing happens; without a UI manager or its adaptation component an error is
    // written and nothing changes.
    void Reset();

protected:
    void OnCreate() override;
};

}  // namespace Orn

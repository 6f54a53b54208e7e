#pragma once
// The authored data of behaviour trees; the hot-fix code loads and runs them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace BehaviorTree {
enum class BTNodeType : std::int32_t {
    Sequence = 0,
    Selector = 1,
    ActiveSelector = 2,
    WeightSelector = 3,
    Parallel = 4,
    Moniter = 5,
    Action = 10,
    Condition = 11,
    Decorator = 12,
    Filter = 13,
};
}  // namespace BehaviorTree

struct BTRect {
    float x = 0, y = 0, width = 0, height = 0;
};

struct BTNodeValue {
    bool isRootNode = true;
    BehaviorTree::BTNodeType NodeType = BehaviorTree::BTNodeType::Selector;
    std::vector<BTNodeValue> childNodeList;
    std::string scriptName;
    std::unique_ptr<std::vector<float>> sacriptArgs;  // null until authored
    BTRect position{400, 5, 100, 100};
    bool isRelease = false;
};

struct BTNodeAsset {
    BTNodeValue nodeValue;
};

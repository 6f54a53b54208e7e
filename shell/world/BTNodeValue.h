#pragma once
// The authored data of behaviour trees; the hot-fix code loads and runs them. A BTNodeAsset is a
// bundle asset of that type ("X.bt.json"), a JSON document:
//   {"nodeValue": {"isRootNode": true, "NodeType": "Selector" (or its number), "scriptName": "",
//    "sacriptArgs": null or [numbers], "position": [x, y, width, height], "isRelease": false,
//    "childNodeList": [<node>, ...]}}
// Every key of a node is optional (the defaults below); unknown keys are refused, and errors name
// the JSON pointer of the value. Trees nest at most BTNodeAsset::kMaxDepth levels.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/Asset.h"

namespace engine {
struct AssetSource;
}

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

class BTNodeAsset : public engine::Asset {
public:
    static constexpr std::string_view kTypeName = "BTNodeAsset";
    static constexpr std::size_t kMaxDepth = 128;
    static constexpr std::size_t kMaxNodes = 100000;

    explicit BTNodeAsset(std::string name = "BTNodeAsset") : Asset(std::move(name)) {}
    std::string_view GetTypeName() const override { return kTypeName; }

    BTNodeValue nodeValue;

    // Throws std::runtime_error naming the source and the place.
    static std::shared_ptr<engine::Asset> Decode(const engine::AssetSource& source);
    // Adds the decoder to the bundle loader's asset types (once; later calls do nothing).
    static void RegisterAssetType();

protected:
    void Release() override { nodeValue = BTNodeValue(); }
};

// Behaviour trees as bundle assets: the authored fields read back, defaults fill what is left out,
// and a wrong value is named by its JSON pointer.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/bundle/AssetDecoders.h"
#include "shell/world/BTNodeValue.h"

namespace {

// Runs JSON text through the registered decoder, as a bundle load would. The type is registered on
// every call, so each test can run alone. The result is null if the decoder returns another asset
// type.
std::shared_ptr<BTNodeAsset> Decode(const std::string& text) {
    BTNodeAsset::RegisterAssetType();
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // The folder and file name given here reappear at the front of error messages. The callback
    // throws, so a tree that asked for a further file would fail to decode.
    const engine::AssetSource source{
        "Tree", "ai/tree", "Tree.bt.json", bytes,
        [](std::string_view) -> std::vector<std::uint8_t> { throw std::runtime_error("none"); }};
    return std::dynamic_pointer_cast<BTNodeAsset>(engine::AssetDecoders::Decode("BTNodeAsset", source));
}

// A node type may be written as a number (4 is Parallel) or as a name, and an empty object is a
// valid node made of defaults only.
TEST(BTNodeAssetTest, FieldsReadBackAndDefaultsFillTheRest) {
    const auto tree = Decode(R"({"nodeValue": {"NodeType": 4, "childNodeList": [
        {"NodeType": "Moniter", "isRootNode": false, "scriptName": "Watch", "sacriptArgs": [1, 2.5],
         "position": [1, 2, 3, 4], "isRelease": true}, {}]}})");
    const BTNodeValue& root = tree->nodeValue;
    EXPECT_EQ(root.NodeType, BehaviorTree::BTNodeType::Parallel);
    EXPECT_TRUE(root.isRootNode);
    // Arguments that are left out stay unset, which is distinct from an empty list.
    EXPECT_FALSE(root.sacriptArgs);
    ASSERT_EQ(root.childNodeList.size(), 2u);
    const BTNodeValue& watch = root.childNodeList[0];
    EXPECT_EQ(watch.NodeType, BehaviorTree::BTNodeType::Moniter);
    EXPECT_EQ(*watch.sacriptArgs, (std::vector<float>{1, 2.5f}));
    EXPECT_FLOAT_EQ(watch.position.height, 4);
    EXPECT_TRUE(watch.isRelease);
    const BTNodeValue& plain = root.childNodeList[1];  // every default
    EXPECT_EQ(plain.NodeType, BehaviorTree::BTNodeType::Selector);
    EXPECT_FLOAT_EQ(plain.position.x, 400);
    EXPECT_FLOAT_EQ(plain.position.width, 100);
}

// Pointers count list entries from zero, so a bad second argument of the second child is reported
// at childNodeList/1/sacriptArgs/1.
TEST(BTNodeAssetTest, WrongValuesAreNamedByTheirPointer) {
    std::string deep = R"({"nodeValue": )";
    // Each pass opens one node and its child list, and the second loop closes them again. The text
    // is therefore well formed and only its depth, beyond the limit of 128, is wrong.
    for (int i = 0; i < 200; ++i) deep += R"({"childNodeList": [)";
    deep += "{}";
    for (int i = 0; i < 200; ++i) deep += "]}";
    deep += "}";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"[]", "ai/tree/Tree.bt.json: /: expected {\"nodeValue\""},
        {"{}", "needs its \"nodeValue\""},
        {R"({"nodeValue": {}, "extra": 1})", "/extra: unknown key"},
        {R"({"nodeValue": {"NodeType": 7}})", "/nodeValue/NodeType: 7 is not a node type"},
        {R"({"nodeValue": {"childNodeList": [{}, {"sacriptArgs": [1, "x"]}]}})",
         "/nodeValue/childNodeList/1/sacriptArgs/1: expected a number, found a string"},
        {R"({"nodeValue": {"position": [1, 2]}})", "/nodeValue/position: expected [x, y, width, height]"},
        {R"({"nodeValue": {"isRootNode": 1}})", "/nodeValue/isRootNode: expected true or false"},
        {deep, "nested deeper than 128 levels"},
        {"{\"nodeValue\": ", "ai/tree/Tree.bt.json: /:"},
    };
    for (const auto& [text, fragment] : cases) {
        SCOPED_TRACE(fragment);
        try {
            Decode(text);
            // Reached only if the faulty text decoded without an exception.
            ADD_FAILURE() << "decoded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(fragment), std::string::npos) << e.what();
        }
    }
}

}  // namespace

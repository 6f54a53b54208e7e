/*
 * Turns the JSON bytes of a behaviour tree asset into a BTNodeAsset and registers that decoder
 * with the bundle loader. Decode parses the document, then a Reader walks it recursively and fills
 * the asset's nodes in place, extending a JSON pointer at each step so that a failure can name the
 * exact value. The first problem throws and abandons the asset, so a partly read tree is never
 * returned.
 */
#include <cmath>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/bundle/AssetDecoders.h"
#include "engine/serialize/JsonCursor.h"
#include "shell/world/BTNodeValue.h"

namespace {

using BehaviorTree::BTNodeType;
using engine::JsonIn;
using engine::JsonKind;

// Serves both spellings of a type, name and number. The numbers have a gap, so 7 is refused
// although it lies between valid values.
constexpr std::pair<BTNodeType, std::string_view> kTypes[] = {
    {BTNodeType::Sequence, "Sequence"},
    {BTNodeType::Selector, "Selector"},
    {BTNodeType::ActiveSelector, "ActiveSelector"},
    {BTNodeType::WeightSelector, "WeightSelector"},
    {BTNodeType::Parallel, "Parallel"},
    {BTNodeType::Moniter, "Moniter"},
    {BTNodeType::Action, "Action"},
    {BTNodeType::Condition, "Condition"},
    {BTNodeType::Decorator, "Decorator"},
    {BTNodeType::Filter, "Filter"},
};

// Used for one decode: the node count runs over the whole tree, and the source is held by
// reference, so it must outlive the reader.
class Reader {
public:
    explicit Reader(const engine::AssetSource& source) : source(source) {}

    [[noreturn]] void Fail(const std::string& pointer, std::string_view reason) const {
        throw std::runtime_error(
            fmt::format("{}: {}: {}", source.Label(), pointer.empty() ? "/" : pointer, reason));
    }

    // The root enters at depth 1, so a node at level 128 is accepted and one at 129 is refused.
    // Checking before descending bounds the recursion. Members that are absent leave the defaults
    // of out in place.
    void Node(JsonIn in, const std::string& pointer, BTNodeValue& out, std::size_t depth) {
        if (depth > BTNodeAsset::kMaxDepth)
            Fail(pointer, fmt::format("nodes are nested deeper than {} levels", BTNodeAsset::kMaxDepth));
        // Counted before the comparison: node 100000 passes and the next one fails.
        if (++nodes > BTNodeAsset::kMaxNodes)
            Fail(pointer, fmt::format("more than {} nodes", BTNodeAsset::kMaxNodes));
        if (in.Kind() != JsonKind::Object)
            Fail(pointer, fmt::format("expected a node object, found {}", engine::Describe(in.Kind())));
        in.ForEachMember([&](std::string_view key, JsonIn v) {
            const std::string at = pointer + "/" + std::string(key);
            if (key == "isRootNode") {
                out.isRootNode = Bool(v, at);
            } else if (key == "isRelease") {
                out.isRelease = Bool(v, at);
            } else if (key == "NodeType") {
                out.NodeType = Type(v, at);
            } else if (key == "scriptName") {
                if (v.Kind() != JsonKind::String) Fail(at, "expected a string");
                out.scriptName = v.AsString();
            } else if (key == "sacriptArgs") {
                // Null and an empty array stay distinct: null leaves no vector, while [] produces
                // an empty one.
                if (v.Kind() == JsonKind::Null) {
                    out.sacriptArgs.reset();
                    return;
                }
                if (v.Kind() != JsonKind::Array) Fail(at, "expected null or an array of numbers");
                auto args = std::make_unique<std::vector<float>>();
                for (std::size_t i = 0; i < v.Size(); ++i)
                    args->push_back(Float(v.At(i), at + "/" + std::to_string(i)));
                out.sacriptArgs = std::move(args);
            } else if (key == "position") {
                if (v.Kind() != JsonKind::Array || v.Size() != 4) Fail(at, "expected [x, y, width, height]");
                out.position = {Float(v.At(0), at + "/0"), Float(v.At(1), at + "/1"),
                                Float(v.At(2), at + "/2"), Float(v.At(3), at + "/3")};
            } else if (key == "childNodeList") {
                if (v.Kind() != JsonKind::Array) Fail(at, "expected an array of nodes");
                // Sized before the recursion, so the references handed to the nested calls stay
                // valid; growing the vector meanwhile could move the nodes.
                out.childNodeList.resize(v.Size());
                for (std::size_t i = 0; i < v.Size(); ++i)
                    Node(v.At(i), at + "/" + std::to_string(i), out.childNodeList[i], depth + 1);
            } else {
                Fail(at, fmt::format("unknown key \"{}\"", key));
            }
        });
    }

private:
    bool Bool(JsonIn v, const std::string& at) const {
        if (v.Kind() != JsonKind::Bool) Fail(at, "expected true or false");
        return v.AsBool();
    }
    float Float(JsonIn v, const std::string& at) const {
        if (v.Kind() != JsonKind::Integer && v.Kind() != JsonKind::Unsigned && v.Kind() != JsonKind::Float)
            Fail(at, fmt::format("expected a number, found {}", engine::Describe(v.Kind())));
        const double d = v.AsDouble();
        // Tested as a double before the cast, since converting a value outside float's range is
        // undefined. 1e39 is a finite double but exceeds the float maximum of about 3.4e38, so it
        // is refused.
        if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
            Fail(at, "the number is out of range for a float");
        return static_cast<float>(d);
    }
    // Names must match exactly, including case. Fail does not return, so each path either yields a
    // type or throws.
    BTNodeType Type(JsonIn v, const std::string& at) const {
        if (v.Kind() == JsonKind::String) {
            for (const auto& [type, name] : kTypes)
                if (name == v.AsString()) return type;
            Fail(at, fmt::format("unknown node type \"{}\"", v.AsString()));
        }
        if (v.Kind() == JsonKind::Integer || v.Kind() == JsonKind::Unsigned) {
            // The comparison is made in double, so a large number such as 4294967296 is refused
            // instead of wrapping to 0 in a 32-bit cast.
            const double n = v.AsDouble();
            for (const auto& [type, name] : kTypes)
                if (static_cast<double>(type) == n) return type;
            Fail(at, fmt::format("{} is not a node type (0 to 5 or 10 to 13)", v.AsDouble()));
        }
        Fail(at, "expected a node type name or number");
    }

    const engine::AssetSource& source;
    std::size_t nodes = 0;
};

}  // namespace

std::shared_ptr<engine::Asset> BTNodeAsset::Decode(const engine::AssetSource& source) {
    Reader reader(source);
    std::unique_ptr<engine::JsonDocument> document;
    try {
        document = std::make_unique<engine::JsonDocument>(
            std::string_view(reinterpret_cast<const char*>(source.bytes.data()), source.bytes.size()));
    } catch (const engine::JsonError& e) {
        // Rethrown through the reader so that a syntax error carries the source's label like the
        // other failures.
        reader.Fail("", e.what());
    }
    const JsonIn root = document->Root();
    if (root.Kind() != JsonKind::Object) reader.Fail("", "expected {\"nodeValue\": {...}}");
    auto asset = std::make_shared<BTNodeAsset>(std::string(source.name));
    // Tells a missing nodeValue from an empty one: {"nodeValue": {}} is accepted and gives a node
    // with all defaults.
    bool haveRoot = false;
    root.ForEachMember([&](std::string_view key, JsonIn v) {
        if (key != "nodeValue") reader.Fail("/" + std::string(key), fmt::format("unknown key \"{}\"", key));
        reader.Node(v, "/nodeValue", asset->nodeValue, 1);
        haveRoot = true;
    });
    if (!haveRoot) reader.Fail("", "a behaviour tree needs its \"nodeValue\"");
    return asset;
}

void BTNodeAsset::RegisterAssetType() {
    if (!engine::AssetDecoders::IsKnown(kTypeName))
        engine::AssetDecoders::Register(std::string(kTypeName), &Decode);
}

/*
 * Checks the templates and scenes of the planned bundles for sprite references that could not be
 * resolved once the content is loaded. CheckTemplateContent first decodes the sprite atlases into
 * a catalog, then parses each template and scene and passes it to CheckReferences, which tests
 * bundle, atlas, sprite and border in that order. Templates in bundles below "ui/" also go through
 * CheckScreenRoot, which works on the raw JSON. Files that fail to read or decode are skipped
 * here, and findings go to the two lists of the caller.
 */
#include "apps/orn/PackTemplates.h"

#include <functional>
#include <map>
#include <memory>
#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/bundle/AssetDecoders.h"
#include "engine/bundle/BundleName.h"
#include "engine/bundle/SpriteAtlas.h"
#include "engine/core/RelativePath.h"
#include "engine/core/WholeFile.h"
#include "engine/serialize/ObjectDocument.h"

namespace orn {

namespace {

namespace fs = std::filesystem;

struct AtlasInfo {
    std::map<std::string, bool, std::less<>> sprites;  // name -> has nine-slice borders
    // False marks an atlas that exists but could not be read: references to it pass, and its empty
    // sprite list is not used.
    bool decoded = false;
};

// Sprite atlases by bundle name and asset name, as the packer will write them.
using AtlasCatalog = std::map<std::string, std::map<std::string, AtlasInfo, std::less<>>, std::less<>>;

// Reads a file of the bundle by its entry name. The name must be a key of `files`, whose value is
// the place on disk; another name throws, and the callers here catch that and leave the file to
// the asset check.
std::vector<std::uint8_t> ReadEntry(const PlannedBundle& b, std::string_view entry) {
    engine::CheckRelativePath(entry, "entry");
    const auto it = b.files.find(std::string(entry));
    if (it == b.files.end())
        throw std::runtime_error(fmt::format("\"{}\" is not a file of bundle folder {}", entry, b.source));
    return engine::ReadWholeFileBytes(it->second);
}

AtlasCatalog ReadAtlases(const std::vector<PlannedBundle>& bundles) {
    AtlasCatalog catalog;
    for (const PlannedBundle& b : bundles) {
        // Creates the bundle's entry even when it has no atlas, so each planned bundle is found in
        // the catalog.
        auto& atlases = catalog[b.name];
        for (const PlannedAsset& a : b.assets) {
            if (a.type != engine::SpriteAtlas::kTypeName) continue;
            try {
                const std::vector<std::uint8_t> bytes = ReadEntry(b, a.entry);
                // The decoder gets the atlas file's bytes and a callback for further entries,
                // which reads from the files of the same bundle.
                const engine::AssetSource source{a.name, b.source, a.entry, bytes,
                                                 [&](std::string_view entry) { return ReadEntry(b, entry); }};
                const auto atlas = std::dynamic_pointer_cast<const engine::SpriteAtlas>(
                    engine::AssetDecoders::Decode(a.type, source));
                if (!atlas) continue;
                AtlasInfo& info = atlases[a.name];
                info.decoded = true;
                for (const engine::Sprite& s : atlas->GetSprites()) info.sprites[s.name] = s.HasBorder();
            } catch (const std::exception&) {
                // The asset check reports the broken atlas; a reference to it is not checked twice.
                atlases[a.name];
            }
        }
    }
    return catalog;
}

// Every bundle loaded with `name`: itself and its dependency closure.
std::set<std::string> LoadedWith(const std::map<std::string, const PlannedBundle*>& byName,
                                 const std::string& name) {
    // The length of a chain does not matter, and cycles end at the insert. A dependency that is
    // not in `byName` stays in the result; the lookup in the catalog then finds no atlas for it.
    std::set<std::string> out;
    std::vector<std::string> todo{name};
    while (!todo.empty()) {
        const std::string next = todo.back();
        todo.pop_back();
        if (!out.insert(next).second) continue;
        if (const auto it = byName.find(next); it != byName.end())
            for (const std::string& d : it->second->dependencies) todo.push_back(d);
    }
    return out;
}

// "ui/Shop/Icons" gives "Icons"; a name without a slash comes back whole.
std::string LastPart(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

// Each reference goes through the tests until one fails, so it adds at most one message. The atlas
// name in the document serves twice: normalised it is the bundle name, and its last part is the
// asset name within that bundle.
void CheckReferences(const engine::ObjectDocument& doc, const PlannedBundle& b,
                     const std::map<std::string, const PlannedBundle*>& byName, const AtlasCatalog& catalog,
                     std::vector<std::string>& errors, std::vector<std::string>& warnings) {
    const std::set<std::string> loaded = LoadedWith(byName, b.name);
    for (const engine::SpriteReference& ref : doc.GetSpriteReferences()) {
        const std::string place = fmt::format(
            "{}: {}{}", doc.GetName(), ref.pointer,
            ref.objectPath.empty() ? std::string() : fmt::format(" (object \"{}\")", ref.objectPath));
        const std::string bundleName = engine::NormaliseBundleName(ref.atlas);
        const std::string assetName = LastPart(ref.atlas);
        if (!loaded.contains(bundleName)) {
            // Two causes get two messages: for a bundle that exists but is not depended on, the
            // dependency to add; for a name that no planned bundle has, just that fact.
            errors.push_back(
                byName.contains(bundleName)
                    ? fmt::format("{}: sprite atlas \"{}\" is in bundle \"{}\", which bundle \"{}\" does not "
                                  "depend on: add \"{}\" to the dependencies of {}/{}",
                                  place, ref.atlas, bundleName, b.name, bundleName, b.source, kBundleListFile)
                    : fmt::format("{}: sprite atlas \"{}\" is in no bundle that bundle \"{}\" depends on (no "
                                  "bundle of the content is named \"{}\")",
                                  place, ref.atlas, b.name, bundleName));
            continue;
        }
        const AtlasInfo* atlas = nullptr;
        if (const auto bundleIt = catalog.find(bundleName); bundleIt != catalog.end())
            if (const auto it = bundleIt->second.find(assetName); it != bundleIt->second.end())
                atlas = &it->second;
        if (!atlas) {
            errors.push_back(fmt::format("{}: sprite atlas \"{}\": bundle \"{}\" has no sprite atlas \"{}\"",
                                         place, ref.atlas, bundleName, assetName));
            continue;
        }
        // An atlas that did not decode is reported by the asset check.
        if (ref.kind != engine::SpriteReference::Kind::Sprite || !atlas->decoded) continue;
        // Reached for sprite references to a decoded atlas; a reference to the atlas as a whole is
        // done once the atlas is found.
        const auto sprite = atlas->sprites.find(ref.sprite);
        if (sprite == atlas->sprites.end()) {
            errors.push_back(
                fmt::format("{}: sprite atlas \"{}\" has no sprite \"{}\"", place, ref.atlas, ref.sprite));
            continue;
        }
        if (ref.nineSlice && !sprite->second)
            warnings.push_back(fmt::format(
                "{}: sprite \"{}\" of atlas \"{}\" has no \"border\" in its atlas, so it draws unsliced",
                place, ref.sprite, ref.atlas));
    }
}

// The root's rect node fields, when they place it other than stretched over its parent.
void CheckScreenRoot(const std::string& document, const std::vector<std::uint8_t>& bytes,
                     std::vector<std::string>& warnings) {
    // The last argument turns parse exceptions off; a failed parse gives a discarded value, which
    // is not an object and ends the check.
    const auto root = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!root.is_object() || !root.contains("components") || !root["components"].is_array()) return;
    const auto& components = root["components"];
    for (std::size_t i = 0; i < components.size(); ++i) {
        const auto& c = components[i];
        if (!c.is_object() || c.value("type", std::string()) != "RectNode") continue;
        if (!c.contains("fields") || !c["fields"].is_object()) return;
        const auto& fields = c["fields"];
        std::vector<std::string> replaced;
        // `fields[key]` needs the key to exist, hence the contains tests before the calls. Values
        // are compared exactly and as doubles, so 1 and 1.0 both match; a wrong length or a
        // non-number counts as different.
        const auto isArray = [&](const char* key, std::initializer_list<double> values) {
            const auto& v = fields[key];
            if (!v.is_array() || v.size() != values.size()) return false;
            std::size_t k = 0;
            for (const double expected : values)
                if (!v[k].is_number() || v[k++].get<double>() != expected) return false;
            return true;
        };
        if (fields.contains("anchors") && !isArray("anchors", {0, 0, 1, 1})) replaced.push_back("anchors");
        if (fields.contains("offsets") && !isArray("offsets", {0, 0, 0, 0})) replaced.push_back("offsets");
        // These four are reported when present, whatever their value. A root with anchors [0.5,
        // 0.5, 0.5, 0.5] and a width gives the list "anchors", "width".
        for (const char* key : {"anchoredX", "anchoredY", "width", "height"})
            if (fields.contains(key)) replaced.push_back(key);
        if (replaced.empty()) return;
        std::string names;
        for (const auto& r : replaced) names += (names.empty() ? "\"" : ", \"") + r + "\"";
        warnings.push_back(
            fmt::format("{}: /components/{}/fields: the screen root's {} will be replaced: {}; "
                        "place the content in a child of the root instead",
                        document, i, names, kScreenRootRule));
        // The first RectNode decides; later components are not looked at.
        return;
    }
}

}  // namespace

void CheckTemplateContent(const std::vector<PlannedBundle>& bundles, std::vector<std::string>& errors,
                          std::vector<std::string>& warnings) {
    std::map<std::string, const PlannedBundle*> byName;
    for (const PlannedBundle& b : bundles) byName.emplace(b.name, &b);
    // Built once before the loop, since a document may refer to atlases of bundles that come later
    // in the list.
    const AtlasCatalog catalog = ReadAtlases(bundles);
    for (const PlannedBundle& b : bundles)
        for (const PlannedAsset& a : b.assets) {
            const bool isTemplate = a.type == "Template";
            if (!isTemplate && a.type != kSceneType) continue;
            const std::string document = fmt::format("{}/{}", b.source, a.entry);
            std::vector<std::uint8_t> bytes;
            std::shared_ptr<const engine::ObjectDocument> doc;
            try {
                bytes = ReadEntry(b, a.entry);
                doc = engine::ObjectDocument::Parse(
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), document);
            } catch (const std::exception&) {
                continue;  // reported by the asset check
            }
            CheckReferences(*doc, b, byName, catalog, errors, warnings);
            // Screens are the templates of the bundles below "ui/" that LoadUI loads ("UI/" + path).
            if (isTemplate && b.name.starts_with("ui/") && !doc->IsScene())
                CheckScreenRoot(document, bytes, warnings);
        }
}

}  // namespace orn

/*
 * Exercises UI components on live scene objects: an index that switches image sprites, labels that
 * take their text from a script host, and lists and references read from a JSON document. Label
 * lookups need an ILRMgr to exist, and a scoped hook supplies the answers; RefreshLang on the
 * shared UIMgr makes active labels ask again. The document test runs from JSON text through
 * ObjectDocument to components, where an unknown atlas name becomes a log entry and an empty
 * element.
 */
#include <gtest/gtest.h>

#include "engine/serialize/ObjectDocument.h"
#include "engine/ui/Image.h"
#include "engine/ui/SpriteRef.h"
#include "engine/ui/Text.h"
#include "shell/script/ILRMgr.h"
#include "shell/ui/ImageSpriteIndex.h"
#include "shell/ui/SpriteAtlasHolders.h"
#include "shell/ui/UILangText.h"
#include "shell/ui/UIMgr.h"
#include "shell/ui/UIOutlet.h"
#include "tests/support/ui/UITestSupport.h"

namespace Orn::test {
namespace {

// The last test spells this name out again inside its JSON, so the two must change together.
constexpr const char* kAtlas = "VersionCheck/VersionCheckAtlas";

class WidgetsTest : public UITest {};

TEST_F(WidgetsTest, SpriteIndexSwitchesImagesAndHidesEmptySlots) {
    auto atlas = engine::ui::SpriteAtlases::Find(kAtlas);
    ASSERT_TRUE(atlas);
    engine::SceneObject* o = engine::SceneObject::Create("Logo");
    auto* rect = o->AddComponent<engine::ui::RectNode>();
    auto* image = o->AddComponent<engine::ui::Image>();
    auto* index = o->AddComponent<ImageSpriteIndex>();
    index->IsSetNativeSize = true;
    // Slot 0 is logo_0, slot 1 is empty and slot 2 is bg. An empty slot disables the image, and
    // the next filled one must enable it again.
    index->ImageList.push_back(
        {image,
         {engine::ui::SpriteRef::Named(atlas, "logo_0"), {}, engine::ui::SpriteRef::Named(atlas, "bg")}});
    index->SetIndex(1);
    EXPECT_FALSE(image->IsEnabled());
    index->SetIndex(2);
    EXPECT_TRUE(image->IsEnabled());
    EXPECT_EQ(image->GetSprite().GetSprite()->name, "bg");
    // IsSetNativeSize makes the rectangle take the size of the sprite, here 512 high for bg.
    EXPECT_NEAR(rect->GetRect().height, 512, 1e-3f);
    index->SetIndex(7);  // no such slot: the record is skipped
    EXPECT_EQ(index->Index, 7);
    EXPECT_EQ(image->GetSprite().GetSprite()->name, "bg");
}

TEST_F(WidgetsTest, LabelKeepsItsTextUntilTheScriptHostAnswers) {
    engine::SceneObject* o = engine::SceneObject::Create("Label", &canvasObject->GetNode());
    auto* text = o->AddComponent<engine::ui::Text>();
    text->SetText("authored");
    auto* label = o->AddComponent<UILangText>();
    label->key = "Title";
    std::vector<std::string> asked;
    // The hook answers the language lookup and records each request as key/type; the label passes
    // type -1.
    ILRMgr::ScopedGetLangHook hook([&](std::string_view key, std::int32_t type) {
        asked.push_back(std::string(key) + "/" + std::to_string(type));
        return "<" + std::string(key) + ">";
    });
    StepFrames(1);  // first frame without a script host manager
    EXPECT_EQ(label->GetValue(), "authored");
    EXPECT_TRUE(asked.empty());
    // From here lookups can be answered, but the key was already set as a plain field, so setting
    // the same key again still asks nothing.
    ILRMgr* host = ILRMgr::Create();
    label->SetKey("Title");  // same key: no lookup
    EXPECT_TRUE(asked.empty());
    label->SetKey("Other");
    EXPECT_EQ(text->GetText(), "<Other>");
    UIMgr::I->RefreshLang();
    // One lookup comes from SetKey and one from RefreshLang.
    EXPECT_EQ(asked, (std::vector<std::string>{"Other/-1", "Other/-1"}));
    o->SetActive(false);
    UIMgr::I->RefreshLang();  // inactive labels are left alone
    EXPECT_EQ(asked.size(), 2u);
    host->Dispose();
}

TEST_F(WidgetsTest, OneFailedLookupDoesNotStopTheOtherLabels) {
    std::vector<engine::ui::Text*> texts;
    for (const char* key : {"Broken", "Fine"}) {
        engine::SceneObject* o = engine::SceneObject::Create(key, &canvasObject->GetNode());
        texts.push_back(o->AddComponent<engine::ui::Text>());
        o->AddComponent<UILangText>()->key = key;
    }
    // Broken throws out of its lookup; the refresh must log that and go on, so Fine, which is
    // texts[1], still gets its text.
    ILRMgr::ScopedGetLangHook hook([](std::string_view key, std::int32_t) -> std::string {
        if (key == "Broken") throw std::runtime_error("no text for Broken");
        return "ok";
    });
    ILRMgr* host = ILRMgr::Create();
    UIMgr::I->RefreshLang();
    EXPECT_EQ(texts[1]->GetText(), "ok");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "no text for Broken"));
    host->Dispose();
}

TEST_F(WidgetsTest, LabelWithoutATextWidgetReadsEmpty) {
    // No Text component sits beside the label, so SetValue has nowhere to store and the value
    // reads back empty.
    auto* label = engine::SceneObject::Create("Bare")->AddComponent<UILangText>();
    label->SetValue("x");
    EXPECT_EQ(label->GetValue(), "");
}

TEST_F(WidgetsTest, DocumentsAuthorListsAndReferences) {
    // Sprites are written as atlas:sprite and references by object name. With "component" a
    // reference gives that component, without it the object itself, and an empty ref means the
    // root.
    const auto doc = engine::ObjectDocument::Parse(R"({"name": "Screen", "components": [
        {"type": "RectNode"},
        {"type": "SpriteAtlasList", "fields": {"AtlasList": ["VersionCheck/VersionCheckAtlas", "Nope"]}},
        {"type": "UIOutlet", "fields": {
          "OutletInfos": [{"Name": "title", "ComponentType": "Text", "Object": {"ref": "Title", "component": "Text"}},
                          {"Name": "root", "Object": {"ref": ""}}]}}],
      "children": [{"name": "Title", "components": [{"type": "RectNode"}, {"type": "Text"}, {"type": "Image"},
        {"type": "ImageSpriteIndex", "fields": {"ImageList": [{"Image": {"ref": "Title", "component": "Image"},
          "Sprites": ["VersionCheck/VersionCheckAtlas:logo_1", ""]}]}}]}]})",
                                                   "Screen.json");
    engine::SceneObject* screen = doc->Instantiate();
    auto* outlet = screen->GetComponent<UIOutlet>();
    ASSERT_EQ(outlet->OutletInfos.size(), 2u);
    engine::SceneObject& title = screen->GetNode().Find("Title")->GetSceneObject();
    EXPECT_EQ(outlet->OutletInfos[0].Object.Get(), title.GetComponent<engine::ui::Text>());
    EXPECT_EQ(outlet->OutletInfos[1].Object.Get(), screen);
    auto* list = screen->GetComponent<SpriteAtlasList>();
    ASSERT_EQ(list->AtlasList.size(), 2u);
    EXPECT_TRUE(list->AtlasList[0]);
    // The unknown name keeps its place as an empty element, so later positions do not shift; the
    // log gives document, field and element.
    EXPECT_FALSE(list->AtlasList[1]);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Screen.json: field \"AtlasList\" element 1: no sprite atlas \"Nope\""));
    auto* index = title.GetComponent<ImageSpriteIndex>();
    ASSERT_EQ(index->ImageList.size(), 1u);
    ASSERT_EQ(index->ImageList[0].Sprites.size(), 2u);
    EXPECT_TRUE(index->ImageList[0].Sprites[0]);
    EXPECT_FALSE(index->ImageList[0].Sprites[1]);
}

}  // namespace
}  // namespace Orn::test

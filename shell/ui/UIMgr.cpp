/*
 * Sets up the shared canvas and the UI root, places screens into named layers and keeps those
 * layers clear of the cut-outs. Initialize finds the canvas, InitializeUIRoot hangs the root below
 * it and fills _uiNodeList, and LoadUI then resolves its layer through that map. SetNodePadding
 * walks the same map, so a layer is padded only once it is listed there.
 */
#include "shell/ui/UIMgr.h"

#include <stdexcept>
#include <vector>

#include "engine/core/Log.h"
#include "engine/tween/UITweens.h"
#include "engine/ui/Graphic.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/ui/CanvasAdaptive.h"
#include "shell/ui/UILangText.h"

namespace Orn {

using engine::SceneObject;
using engine::ui::RectNode;

namespace {

void Stretch(RectNode& rect) {
    rect.SetAnchorMin({0.0f, 0.0f});
    rect.SetAnchorMax({1.0f, 1.0f});
    rect.SetOffsetMin({0.0f, 0.0f});
    rect.SetOffsetMax({0.0f, 0.0f});
}

RectNode& RectOf(SceneObject& object) {
    RectNode* rect = RectNode::Of(object);
    return rect ? *rect : *object.AddComponent<RectNode>();
}

// Hierarchy order, the object itself first; inactive subtrees are skipped.
template <class T, class F>
void ForEachActive(SceneObject& object, F&& visit) {
    // The walk reads children by index while visiting, so visit must not add or remove nodes; the
    // callers here only collect and act afterwards.
    if (!object.IsActiveInHierarchy()) return;
    for (T* component : object.template GetComponents<T>()) visit(*component);
    engine::Node& node = object.GetNode();
    for (std::size_t i = 0; i < node.GetChildCount(); ++i)
        ForEachActive<T>(node.GetChild(i)->GetSceneObject(), visit);
}

}  // namespace

void UIMgr::Initialize() {
    SceneObject* host = SceneObject::Find("UICanvas");
    if (!host) throw std::runtime_error("UIMgr.Initialize: no scene object \"UICanvas\"");
    auto* found = host->GetComponent<engine::ui::Canvas>();
    if (!found) throw std::runtime_error("UIMgr.Initialize: \"UICanvas\" has no canvas component");
    canvas = found;
    UICamera = found->GetWorldCamera();
    canvasAdaptive = host->GetComponent<CanvasAdaptive>();
    // Reached only when the canvas was found, so a failed Initialize does not mark the object as
    // kept.
    SceneObject::KeepAcrossScenes(host);
}

namespace {
AssetbundleMgr& Bundles(const char* operation) {
    if (!AssetbundleMgr::I)
        throw std::runtime_error(std::string("UIMgr.") + operation + ": no asset bundle manager");
    return *AssetbundleMgr::I;
}
}  // namespace

Tasks::CTask<> UIMgr::InitializeUIRoot() {
    SceneObject* instance = co_await Bundles("InitializeUIRoot").LoadPrefab("UI/UIRoot");
    if (!instance) throw std::runtime_error("UIMgr.InitializeUIRoot: \"UI/UIRoot\" gave no instance");
    if (!canvas) throw std::runtime_error("UIMgr.InitializeUIRoot: no canvas; call Initialize first");
    RectNode& root = RectOf(*instance);
    root.SetParent(&canvas->GetNode(), true);
    // Stretch comes after SetParent because its anchors and zero offsets are meant relative to the
    // new parent.
    Stretch(root);
    instance->GetNode().SetLocalScale({1.0f, 1.0f, 1.0f});

    // Collected first and checked whole, so that a duplicate leaves the known layers as they were.
    std::map<std::string, engine::Handle<RectNode>, std::less<>> layers;
    ForEachActive<RectNode>(*instance, [&](RectNode& rect) {
        // The root may carry a "UI" name itself, but it is the parent of the layers and must not
        // be listed as one.
        if (&rect == &root) return;
        const std::string& name = rect.GetSceneObject().GetName();
        if (!name.starts_with("UI")) return;
        if (!layers.emplace(name, &rect).second)
            throw std::runtime_error("An item with the same key has already been added. Key: " + name);
    });
    UIRoot = &root;
    // Entries of the same name from an earlier root or a fallback are replaced; other names stay
    // in the map.
    for (auto& [name, rect] : layers) _uiNodeList.insert_or_assign(name, rect);
    SetNodePadding();
}

Tasks::CTask<SceneObject*> UIMgr::LoadUI(std::string uiPath, std::string uiNode) {
    SceneObject* instance = co_await Bundles("LoadUI").LoadPrefab("UI/" + uiPath);
    if (!instance) throw std::runtime_error("UIMgr.LoadUI: \"UI/" + uiPath + "\" gave no instance");
    // The layer is looked up after the await, so it reflects the root as it is once the prefab has
    // arrived.
    RectNode* layer = _GetUINode(uiNode);
    if (!layer) throw std::runtime_error("UIMgr.LoadUI: the UI root is not installed");
    RectNode& rect = RectOf(*instance);
    rect.SetParent(&layer->GetNode(), true);
    Stretch(rect);
    // The children were placed against the template root's own size; taps find them by their
    // nodes, so they take the stretched size now rather than at the next drawing.
    engine::ui::RebuildLayout(*instance);
    co_return instance;
}

RectNode* UIMgr::_GetUINode(const std::string& node) {
    // The handle is tested as well as the key: a layer that has been destroyed leaves an empty
    // handle, and the name is then searched again below the root.
    if (const auto it = _uiNodeList.find(node); it != _uiNodeList.end() && it->second)
        return it->second.Get();
    RectNode* root = UIRoot.Get();
    if (!root) return nullptr;
    RectNode* found = nullptr;
    if (engine::Node* child = root->GetNode().Find(node)) found = RectNode::Of(*child);
    if (!found) {
        CLog::Error("未找到UI节点:" + node);
        found = root;
    }
    // The fallback is stored too, so later calls for an unknown name return the root from the map
    // without another error line, for as long as that root lives.
    _uiNodeList.insert_or_assign(node, found);
    return found;
}

Tasks::CTask<> UIMgr::UIAnim(SceneObject* target, EUIAnim anim) {
    using engine::tween::Ease;
    if (!target) co_return;
    switch (anim) {
        case EUIAnim::FadeIn:
        case EUIAnim::FadeOut: {
            std::vector<engine::ui::Graphic*> graphics;
            ForEachActive<engine::ui::Graphic>(*target,
                                               [&](engine::ui::Graphic& g) { graphics.push_back(&g); });
            for (engine::ui::Graphic* g : graphics) {
                // Both fades use 0 as the tween value; FadeIn alone adds From, which makes 0 the
                // start and the current alpha the end. ScaleIn and ScaleOut differ in the same
                // way.
                auto tween = engine::tween::FadeTo(*g, 0.0f, 0.5f);
                if (anim == EUIAnim::FadeIn) tween.From();
            }
            break;
        }
        case EUIAnim::ScaleIn:
            engine::tween::ScaleTo(*target, 0.0f, 0.5f).SetEase(Ease::OutBack).From();
            break;
        case EUIAnim::ScaleOut:
            engine::tween::ScaleTo(*target, 0.0f, 0.3f).SetEase(Ease::InBack);
            break;
        default:
            co_return;  // None, and values outside the enumeration
    }
    // One wait serves every kind. It matches the 0.5 s tweens, while ScaleOut's tween takes 0.3 s,
    // so its task completes about 0.2 s after the scaling has ended.
    co_await Tasks::RoutineBase::WaitForSeconds(0.5f);
}

int UIMgr::TopInset() const {
    return canvasAdaptive ? canvasAdaptive->CutoutsHeight : 0;
}

int UIMgr::BottomInset() const {
    return canvasAdaptive ? canvasAdaptive->CutoutsBottonHeight : 0;
}

void UIMgr::SetNodePadding() {
    const float top = static_cast<float>(TopInset());
    const float bottom = static_cast<float>(BottomInset());
    const bool portrait = Settings::IsPortrait();
    // Insets 80 and 40 pull a layer in by 80 at the top and 40 at the bottom in portrait, or by 80
    // on the right and 40 on the left otherwise. Offsets are set, not added, so repeated calls do
    // not accumulate.
    for (auto& [name, layer] : _uiNodeList) {
        RectNode* rect = layer.Get();
        // A name that fell back to the root maps to it, but the root itself stays unpadded: padding
        // it would inset every layer twice.
        if (!rect || rect == UIRoot.Get()) continue;
        if (portrait) {
            rect->SetOffsetMax({0.0f, -top});
            rect->SetOffsetMin({0.0f, bottom});
        } else {
            rect->SetOffsetMax({-top, 0.0f});
            rect->SetOffsetMin({bottom, 0.0f});
        }
    }
}

void UIMgr::SetUIBgPadding(RectNode* rect) {
    if (!rect) return;
    // The signs are opposite to the portrait padding: a layer pulled in by 80 at the top is
    // cancelled by +80 here. Only the vertical offsets are used, whatever the orientation.
    rect->SetOffsetMax({0.0f, static_cast<float>(TopInset())});
    rect->SetOffsetMin({0.0f, -static_cast<float>(BottomInset())});
}

void UIMgr::RefreshLang() {
    if (!canvas) return;
    // Labels are collected as weak handles before the first Refresh, so one that is destroyed
    // during the loop is skipped rather than dereferenced.
    std::vector<engine::Handle<UILangText>> labels;
    ForEachActive<UILangText>(canvas->GetSceneObject(),
                              [&](UILangText& label) { labels.emplace_back(&label); });
    // One label whose key the hot-fix tables lack must not keep the others from refreshing.
    for (auto& label : labels) {
        if (!label) continue;
        try {
            label->Refresh();
        } catch (const std::exception& e) {
            engine::Log::Exception(e);
        }
    }
}

}  // namespace Orn

#pragma once
// The UI manager: the application's one canvas (the scene object "UICanvas"), the UI root loaded
// onto it from "UI/UIRoot", the named layers below the root into which screens are placed, the
// stock screen animations, the cut-out padding of the layers and the refresh of localised labels.
//
// Calling order: Initialize (once, synchronous), then InitializeUIRoot (awaited), then the others.
// The manager only points at scene objects (weak handles); the scene owns them. Main thread only.
#include <map>
#include <string>

#include "engine/core/Object.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectNode.h"
#include "shell/tasks/BaseMgr.h"
#include "shell/tasks/Tasks.h"
#include "shell/ui/CanvasAdaptive.h"
#include "shell/ui/EUIAnim.h"

namespace Orn {

class UIMgr : public BaseMgr<UIMgr> {
public:
    engine::Handle<engine::ui::Canvas> canvas;
    engine::Handle<CanvasAdaptive> canvasAdaptive;
    // The canvas's world camera as found at Initialize; none for a screen-space canvas.
    engine::Handle<engine::Component> UICamera;
    engine::Handle<engine::ui::RectNode> UIRoot;
    // Layers by name (or by the child path they were asked for); a name that could not be resolved
    // maps to UIRoot, so it is reported once.
    std::map<std::string, engine::Handle<engine::ui::RectNode>, std::less<>> _uiNodeList;

    // Takes the canvas and its CanvasAdaptive from "UICanvas" and keeps that object across scene
    // changes. Raises std::runtime_error when there is no "UICanvas" or it has no canvas.
    void Initialize();
    // Loads "UI/UIRoot" through the asset bundle manager, stretches it over the canvas, collects the
    // layers (active rect nodes whose names start with "UI") and pads them. A failed load or two
    // layers of one name fail the task; on a duplicate nothing is kept of the new root's layers.
    Tasks::CTask<> InitializeUIRoot();
    // Instantiates "UI/" + uiPath under the layer `uiNode`, stretched over it.
    Tasks::CTask<engine::SceneObject*> LoadUI(std::string uiPath, std::string uiNode);
    // The layer's rect node; UIRoot (after the error line "未找到UI节点:<node>", written once per
    // name) when nothing below the root has that name or path. nullptr only before UIRoot exists.
    engine::ui::RectNode* _GetUINode(const std::string& node);
    // Plays the animation and completes after its fixed time (0.5 s of scaled time for every kind
    // but None, which completes at once). The tweens are not awaited or killed.
    Tasks::CTask<> UIAnim(engine::SceneObject* target, EUIAnim anim);
    // The cut-out insets of canvasAdaptive as offsets of every known layer.
    void SetNodePadding();
    // Lets a stretched background inside a padded layer reach the physical top and bottom edges.
    void SetUIBgPadding(engine::ui::RectNode* rect);
    // Refresh on every UILangText of an active scene object under the canvas; a label whose lookup
    // fails is written to the log as an exception and the others still refresh.
    void RefreshLang();

    // The insets (top/right, bottom/left) the layers get: 0, 0 without an adaptation component.
    int TopInset() const;
    int BottomInset() const;
};

}  // namespace Orn

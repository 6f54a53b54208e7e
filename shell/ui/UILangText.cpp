/*
 * Shows the hot-fix translation of a key on the text widget beside it. The lookup runs on the
 * first frame, on a key change and on Refresh, which UIMgr::RefreshLang calls for active labels.
 */
#include "shell/ui/UILangText.h"

#include "engine/core/SceneObject.h"
#include "shell/script/ILRMgr.h"

bool UILangText::HasScriptHost() {
    return Orn::ILRMgr::I != nullptr;
}

std::string UILangText::Lookup(const std::string& k) {
    return Orn::ILRMgr::CallHotFixGetLang(k, -1);
}

void UILangText::OnFirstFrame() {
    textTarget = GetSceneObject().GetComponent<engine::ui::Text>();
    if (HasScriptHost()) SetValue(Lookup(key));
}

void UILangText::SetKey(std::string newKey) {
    if (newKey == key) return;
    key = std::move(newKey);
    if (HasScriptHost()) value = Lookup(key);
    if (auto* text = textTarget.Get()) text->SetText(value);
}

std::string UILangText::GetValue() const {
    const auto* text = textTarget.Get();
    return text ? text->GetText() : std::string();
}

void UILangText::SetValue(const std::string& newValue) {
    value = newValue;
    // SetValue may run before OnFirstFrame has found the widget, so it is fetched here on demand.
    if (!textTarget) textTarget = GetSceneObject().GetComponent<engine::ui::Text>();
    if (auto* text = textTarget.Get()) text->SetText(value);
}

void UILangText::Refresh() {
    SetValue(Lookup(key));
}

/*
 * Drives the update screen's component: a progress bar, a logo, and one confirm dialog reused for
 * every question. Create registers the component type, builds the screen from its built-in
 * template and returns the component that the template carries. Confirm stores the two callbacks
 * and shows the dialog; a button click then hands one callback to CloseConfirm, which runs it
 * after the closing animation. The flags confirmOpen and closing are shared by these steps, so
 * that a second dialog or a second click cannot interfere with the one in progress.
 */
#include "shell/update/VersionCheckUI.h"

#include <stdexcept>

#include "engine/app/Resources.h"
#include "engine/serialize/ComponentRegistry.h"
#include "engine/serialize/ObjectDocument.h"
#include "engine/ui/RectNode.h"
#include "shell/app/Settings.h"
#include "shell/tasks/CTaskExtension.h"
#include "shell/ui/CanvasAdaptive.h"
#include "shell/ui/ImageSpriteIndex.h"
#include "shell/ui/Registration.h"
#include "shell/ui/UIMgr.h"
#include "shell/update/texts/VerCheckLang.h"
#include "shell/util/SceneObjectExtension.h"

namespace Orn {

void VersionCheckUI::OnCreate() {
    if (auto* slider = sliderProg.Get()) slider->SetValueWithoutNotify(0.0f);
    // The dialog object stays active and is hidden by a zero scale instead.
    if (auto* dialog = goConfirm.Get()) {
        dialog->SetActive(true);
        dialog->GetNode().SetLocalScale(glm::vec3(0.0f));
    }
    // The click listeners hold a handle rather than a bare pointer, so a click that arrives after
    // this component is gone does nothing.
    engine::Handle<VersionCheckUI> self(this);
    if (auto* button = btnConfirm.Get())
        button->AddClickListener([self] {
            if (self) self->btnConfirm_Click();
        });
    if (auto* button = btnCancel.Get())
        button->AddClickListener([self] {
            if (self) self->btnCancel_Click();
        });
    ChooseLogo();
}

// Type 0 keeps the template's logo, 1 picks the sprite by language, 2 takes the index from the
// settings, and other values fall back to sprite 0.
void VersionCheckUI::ChooseLogo() {
    const std::int32_t type = Settings::ChangeLogoType;
    if (type == 0) return;
    engine::Node* logoNode = GetNode().Find("BG/Logo");
    if (!logoNode) return;
    auto* logo = logoNode->GetSceneObject().GetComponent<ImageSpriteIndex>();
    if (!logo) return;
    logo->ResolvePending();
    std::int32_t index = 0;
    if (type == 1) {
        VerCheckLang::dicVerLang();  // decides the language when the table was not loaded yet
        index = static_cast<std::int32_t>(VerCheckLang::defaultLangType);
    } else if (type == 2) {
        index = Settings::CustomLogoIndex;
    }
    if (logo->ImageList.empty()) return;
    const auto count = static_cast<std::int32_t>(logo->ImageList.front().Sprites.size());
    // With 3 sprites, an index of 5 or -1 becomes 0. An empty first sprite list also ends up with
    // index 0.
    if (index >= count || index < 0) index = 0;
    logo->SetIndex(index);
}

// Insets the screen by the cutout sizes. With h = 80 and b = 30, portrait gives offsets min (0,
// 30) and max (0, -80); otherwise the same sizes move to the x axis, min (30, 0) and max (-80, 0).
void VersionCheckUI::OnFirstFrame() {
    UIMgr* ui = UIMgr::I;
    if (!ui || !ui->canvasAdaptive) return;
    engine::ui::RectNode* rect = engine::ui::RectNode::Of(GetSceneObject());
    if (!rect) rect = GetSceneObject().AddComponent<engine::ui::RectNode>();
    const float h = static_cast<float>(ui->canvasAdaptive->CutoutsHeight);
    const float b = static_cast<float>(ui->canvasAdaptive->CutoutsBottonHeight);
    if (Settings::IsPortrait()) {
        rect->SetOffsetMin({0.0f, b});
        rect->SetOffsetMax({0.0f, -h});
    } else {
        rect->SetOffsetMin({b, 0.0f});
        rect->SetOffsetMax({-h, 0.0f});
    }
}

bool VersionCheckUI::IsConfirmVisible() const {
    const engine::SceneObject* dialog = goConfirm.Get();
    // The scale-in animation zeroes the scale at once: the open flag covers that first moment.
    return confirmOpen || (dialog && SceneObjectExtension::IsVisible(*dialog));
}

// A request made while a dialog is open or closing is dropped without storing its callbacks, so a
// caller that must not lose one has to wait for onConfirmClosed. An alert shows only the confirm
// button.
void VersionCheckUI::Confirm(std::function<void()> confirmcb, std::function<void()> cancelcb,
                             const std::string& content, const std::string& title, bool isAlert) {
    // A dialog that is still closing counts as open: its pending close would hide the new one.
    if (IsConfirmVisible() || closing) return;
    engine::SceneObject* dialog = goConfirm.Get();
    confirmOpen = true;
    confirmCB = std::move(confirmcb);
    cancelCB = std::move(cancelcb);
    if (dialog) SceneObjectExtension::SetVisible(*dialog, true);
    if (auto* text = txtConfirmTitle.Get()) text->SetText(title);
    if (auto* text = txtConfirmContent.Get()) text->SetText(content);
    if (auto* text = btnConfirmText.Get()) text->SetText(VerCheckLang::Confirm());
    if (auto* text = btnCancelText.Get()) text->SetText(VerCheckLang::Cancel());
    if (auto* button = btnCancel.Get()) button->GetSceneObject().SetActive(!isAlert);
    if (dialog && UIMgr::I) Tasks::CTaskExtension::Run(UIMgr::I->UIAnim(dialog, EUIAnim::ScaleIn));
}

void VersionCheckUI::btnConfirm_Click() {
    if (closing) return;
    // Set before the animation starts, so that a second click on either button during it returns
    // early and the callback runs once.
    closing = true;
    Tasks::CTaskExtension::Run(CloseConfirm(confirmCB));
}

void VersionCheckUI::btnCancel_Click() {
    if (closing) return;
    closing = true;
    Tasks::CTaskExtension::Run(CloseConfirm(cancelCB));
}

// Takes the action by value, so it stays valid in the coroutine even if the stored callbacks
// change or the screen goes away during the animation.
Tasks::CTask<> VersionCheckUI::CloseConfirm(std::function<void()> action) {
    engine::Handle<VersionCheckUI> self(this);
    closing = true;
    if (goConfirm && UIMgr::I) co_await UIMgr::I->UIAnim(goConfirm.Get(), EUIAnim::ScaleOut);
    if (!self) co_return;  // the screen was closed meanwhile
    if (auto* dialog = goConfirm.Get()) SceneObjectExtension::SetVisible(*dialog, false);
    // Both flags are cleared before the action runs, because the action may itself call Confirm,
    // which would otherwise be dropped.
    closing = false;
    confirmOpen = false;
    if (action) action();
    // The handle is tested again because the action may have destroyed the screen.
    if (self && onConfirmClosed) onConfirmClosed();
}

// Throws when the template is missing or lacks this component; in the second case the instance is
// destroyed first, so no half-built screen stays under the parent.
VersionCheckUI* VersionCheckUI::Create(engine::Node* parent) {
    RegisterComponent();
    const auto text = engine::Resources::ReadText(kTemplateName);
    if (!text)
        throw std::runtime_error("the built-in resources have no update screen \"" +
                                 std::string(kTemplateName) + "\"");
    const auto file = engine::Resources::Find(kTemplateName);
    const auto document =
        engine::ObjectDocument::Parse(*text, file ? file->string() : std::string(kTemplateName));
    engine::SceneObject* instance = document->Instantiate(parent);
    auto* screen = instance->GetComponent<VersionCheckUI>();
    if (!screen) {
        engine::SceneObject::DestroyImmediate(instance);
        throw std::runtime_error("the update screen \"" + std::string(kTemplateName) +
                                 "\" has no VersionCheckUI component");
    }
    return screen;
}

void VersionCheckUI::RegisterComponent() {
    RegisterUIComponents();
    // The quoted names must match the field names in the template. Create comes through here each
    // time, hence the once-only registration.
    engine::ComponentRegistry::RegisterOnce<VersionCheckUI>(
        "VersionCheckUI", [](VersionCheckUI& ui, const engine::FieldReader& r) {
            ui.sliderProg = r.GetComponentRef<engine::ui::Slider>("sliderProg");
            ui.txtInfo = r.GetComponentRef<engine::ui::Text>("txtInfo");
            ui.goConfirm = r.GetObjectRef("goConfirm");
            ui.txtConfirmTitle = r.GetComponentRef<engine::ui::Text>("txtConfirmTitle");
            ui.txtConfirmContent = r.GetComponentRef<engine::ui::Text>("txtConfirmContent");
            ui.btnConfirm = r.GetComponentRef<engine::ui::Button>("btnConfirm");
            ui.btnCancel = r.GetComponentRef<engine::ui::Button>("btnCancel");
            ui.btnConfirmText = r.GetComponentRef<engine::ui::Text>("btnConfirmText");
            ui.btnCancelText = r.GetComponentRef<engine::ui::Text>("btnCancelText");
            ui.txtVersion = r.GetComponentRef<engine::ui::Text>("txtVersion");
        });
}

}  // namespace Orn

/*
 * Measures the cut-outs, then derives the canvas's matching and aspect mode from the screen's
 * shape. OnCreate stores the scaler and fitter handles before the first Adaptive call, then arms
 * the countdown that OnFrame runs down. Adaptive calls SetCutoutsHeight before it looks at the
 * screen, so the insets are renewed even when the screen has no size.
 */
#include "shell/ui/CanvasAdaptive.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "engine/app/Device.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Time.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/ui/UIAdaptive.h"
#include "shell/ui/UIMgr.h"

namespace {

constexpr int kRepeats = 30;
constexpr float kRepeatInterval = 0.1f;
constexpr std::int32_t kMaxCutoutsHeight = 100;

// Truncates toward zero like a plain cast, but a profile's absurd or non-finite size cannot
// overflow the integer.
std::int32_t Truncate(float pixels) {
    // Written as a negation so that NaN, which fails every comparison, gives 0 like zero and
    // negative sizes do.
    if (!(pixels > 0.0f)) return 0;
    return static_cast<std::int32_t>(std::min(pixels, 1.0e6f));
}

// The platform's cut-out list; none at all without a device.
std::optional<std::vector<engine::CutoutRect>> GetCutouts() {
    // No device is kept apart from an empty list: the caller stops early for the first, but still
    // pads the layers with zero insets for the second.
    if (!engine::Device::IsOpen()) return std::nullopt;
    return engine::Device::Current().GetProfile().cutouts;
}

// Visits parents before children. An inactive object ends the walk for its whole subtree.
template <class F>
void ForEachActiveAdaptive(engine::SceneObject& object, F&& visit) {
    if (!object.IsActiveInHierarchy()) return;
    for (auto* adaptive : object.GetComponents<Orn::UIAdaptive>()) visit(*adaptive);
    engine::Node& node = object.GetNode();
    for (std::size_t i = 0; i < node.GetChildCount(); ++i)
        ForEachActiveAdaptive(node.GetChild(i)->GetSceneObject(), visit);
}

}  // namespace

void CanvasAdaptive::OnCreate() {
    canvas = GetSceneObject().GetComponent<engine::ui::CanvasScaler>();
    auto* fitter = GetSceneObject().GetComponent<engine::ui::RatioFrame>();
    if (!fitter) fitter = GetSceneObject().AddComponent<engine::ui::RatioFrame>();
    aspect = fitter;
    Adaptive();
    ResetAdaptive();
}

// The first repeat comes a full interval later. Calling this during a running countdown starts it
// over.
void CanvasAdaptive::ResetAdaptive() {
    remainingRepeats = kRepeats;
    untilNextRepeat = kRepeatInterval;
}

void CanvasAdaptive::OnFrame() {
    if (remainingRepeats <= 0) return;
    untilNextRepeat -= engine::Time::GetDeltaTime();
    if (untilNextRepeat > 0.0f) return;
    // Adding the interval rather than assigning it keeps the overshoot: a 0.13 s frame leaves
    // -0.03, so the next wait is 0.07 s. A long frame still makes one call, and the following
    // frames catch up.
    untilNextRepeat += kRepeatInterval;
    --remainingRepeats;
    Adaptive();
}

void CanvasAdaptive::Adaptive() {
    SetCutoutsHeight();

    glm::ivec2 screen{0, 0};
    auto* uiCanvas = GetSceneObject().GetComponent<engine::ui::Canvas>();
    // An open device decides the size even if its profile has none; the canvas is asked only when
    // no device is open.
    if (engine::Device::IsOpen()) {
        const engine::DeviceProfile& profile = engine::Device::Current().GetProfile();
        screen = {profile.screenWidth, profile.screenHeight};
    } else if (uiCanvas) {
        screen = uiCanvas->GetScreenSize();
    }
    // This also keeps the divisions below from meeting a zero.
    if (screen.x <= 0 || screen.y <= 0) {
        Orn::CLog::Error("CanvasAdaptive: the device profile gives no screen size (screen " +
                         std::to_string(screen.x) + "x" + std::to_string(screen.y) + " in " +
                         (engine::Device::IsOpen() ? engine::Device::Current().GetProfileFile().string()
                                                   : std::string("no device")) +
                         "); the canvas keeps its matching");
        return;
    }
    // A screen the platform reported late reaches the canvas here.
    if (uiCanvas && uiCanvas->GetScreenSize() != screen) uiCanvas->SetScreenSize(screen);

    const float screenRatio = static_cast<float>(screen.x) / static_cast<float>(screen.y);
    const glm::vec2 design = Orn::Settings::ScreenMin;
    const float designRatio = design.x / design.y;
    // For example, a 720x1280 design (0.5625) on a 1080x2400 screen (0.45) is narrow, and
    // HightScale becomes 1.25. Equal ratios count as narrow and give 1.
    const bool narrow = screenRatio <= designRatio;
    float match;
    engine::ui::AspectMode mode;
    if (narrow) {
        match = Orn::Settings::IsPortrait() ? 0.0f : 1.0f;
        mode = engine::ui::AspectMode::WidthControlsHeight;
        HightScale = designRatio / screenRatio;
    } else {
        match = Orn::Settings::IsPortrait() ? 1.0f : 0.0f;
        mode = engine::ui::AspectMode::HeightControlsWidth;
        HightScale = 1.0f;
    }
    // Both fields are set before Apply, so that it works from the new pair.
    if (auto* scaler = canvas.Get()) {
        scaler->referenceResolution = design;
        scaler->matchWidthOrHeight = match;
        scaler->Apply();
    }
    if (auto* fitter = aspect.Get()) {
        fitter->SetAspectRatio(screenRatio);
        fitter->SetAspectMode(mode);
    }
}

void CanvasAdaptive::SetCutoutsHeight() {
    // Cleared first, so the maximum below starts afresh and a closed device leaves no old inset
    // behind.
    CutoutsHeight = 0;
    CutoutsBottonHeight = 0;
    const auto cutouts = GetCutouts();
    if (!cutouts) return;
    const bool portrait = Orn::Settings::IsPortrait();
    for (const engine::CutoutRect& rect : *cutouts) {
        if (portrait) {
            CutoutsHeight = std::max(CutoutsHeight, Truncate(rect.height));
            CutoutsBottonHeight = 0;
        } else {
            CutoutsHeight = std::max(CutoutsHeight, Truncate(rect.width));
            // Copied before the clamp after the loop: landscape cut-outs 60 and 130 wide give 130
            // here and 100 in CutoutsHeight.
            CutoutsBottonHeight = CutoutsHeight;
        }
    }
    if (!cutouts->empty() && CutoutsHeight > kMaxCutoutsHeight) CutoutsHeight = kMaxCutoutsHeight;

    Orn::UIMgr* ui = Orn::UIMgr::I;
    if (!ui || !ui->UIRoot) return;
    ui->SetNodePadding();
    // Collects handles before resetting, so a Reset that changes the hierarchy cannot disturb the
    // walk; the test skips components destroyed meanwhile.
    std::vector<engine::Handle<Orn::UIAdaptive>> adaptives;
    ForEachActiveAdaptive(ui->UIRoot->GetSceneObject(),
                          [&](Orn::UIAdaptive& a) { adaptives.emplace_back(&a); });
    for (auto& adaptive : adaptives)
        if (adaptive) adaptive->Reset();
}

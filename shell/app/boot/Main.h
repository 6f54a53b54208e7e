#pragma once
// The entry component: the startup scene carries it. On creation it applies the settings and the
// game-setting profile, writes the boot lines and starts the partner services; on its first frame
// it creates the managers and runs the boot task, whose stages bring the process from nothing to a
// running hot-fix package. Once started, every frame drives the hot-fix update, and focus changes
// and quit are forwarded to the hot-fix code.
//
// A stage that fails ends the boot for good: its error is logged once, isStart stays false, and the
// update screen shows the error in a dialog whose only button quits. Main thread only.
#include <optional>
#include <string>

#include "engine/core/Component.h"
#include "shell/app/BootPhases.h"
#include "shell/tasks/CTask.h"

namespace OrnApp {

class Main : public engine::Component {
public:
    // True once every boot stage ran without failure.
    bool isStart = false;

protected:
    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;
    void OnFocus(bool focused) override;
    void OnQuit() override;
    void OnDestroy() override;

private:
    // boot: the Boot phase entered at the first frame, left once the stages before the hot-fix entry
    // point are done (or one of them fails).
    Orn::Tasks::CTask<> StartTask(Orn::BootPhaseScope boot);
    static void LogSys();
    // The error of the stage that ended the boot, until the next frame shows it.
    std::optional<std::string> bootFailure;
};

}  // namespace OrnApp

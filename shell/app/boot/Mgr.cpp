/*
 * Fills the manager registry on Main's first frame and shuts it down from Main::OnDestroy. Dispose
 * tests each handle because it can run before Initialize or after a manager is gone.
 */
#include "shell/app/boot/Mgr.h"

namespace OrnApp {

void Mgr::Initialize() {
    Assetbundle = Orn::AssetbundleMgr::Create();
    UI = Orn::UIMgr::Create();
    ILR = Orn::ILRMgr::Create();
    VersionCheck = Orn::VersionCheckMgr::Create();
    Task = Orn::CTaskMgr::Create();
    Sqlite = Orn::SqliteMgr::Create();
}

void Mgr::Dispose() {
    if (Assetbundle) Assetbundle->Dispose();
    if (Sqlite) Sqlite->Dispose();
    if (UI) UI->Dispose();
    if (ILR) ILR->Dispose();
    if (VersionCheck) VersionCheck->Dispose();
    if (Task) Task->StopAll();
}

}  // namespace OrnApp

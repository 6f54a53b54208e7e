#pragma once
// The registry through which application and hot-fix code reach the six framework managers. The
// fields refer to the manager components on "__Manager__" (the engine owns them); a handle turns
// false once its manager is destroyed. Set once by Initialize and never cleared.
#include "engine/core/Object.h"
#include "shell/assets/AssetbundleMgr.h"
#include "shell/config/SqliteMgr.h"
#include "shell/script/ILRMgr.h"
#include "shell/tasks/CTaskMgr.h"
#include "shell/ui/UIMgr.h"
#include "shell/update/VersionCheckMgr.h"

namespace OrnApp {

class Mgr {
public:
    Mgr() = delete;

    static inline engine::Handle<Orn::AssetbundleMgr> Assetbundle;
    static inline engine::Handle<Orn::UIMgr> UI;
    static inline engine::Handle<Orn::ILRMgr> ILR;
    static inline engine::Handle<Orn::VersionCheckMgr> VersionCheck;
    static inline engine::Handle<Orn::CTaskMgr> Task;
    static inline engine::Handle<Orn::SqliteMgr> Sqlite;

    // Creates the managers in this order: AssetbundleMgr, UIMgr, ILRMgr, VersionCheckMgr, CTaskMgr,
    // SqliteMgr, each on "__Manager__" through its Create.
    static void Initialize();
    // Disposes AssetbundleMgr, SqliteMgr, UIMgr, ILRMgr and VersionCheckMgr (skipping fields whose
    // manager is gone), then stops every task of the task manager. The fields keep their values.
    static void Dispose();
};

}  // namespace OrnApp

/*
 * Looks the shared object up by name first, so services created one after another share it.
 */
#include "shell/sdk/PartnerObject.h"

namespace Orn::detail {

engine::SceneObject& PartnerObject() {
    if (auto* found = engine::SceneObject::Find("__SDKMgr")) return *found;
    auto* made = engine::SceneObject::Create("__SDKMgr");
    engine::SceneObject::KeepAcrossScenes(made);
    return *made;
}

}  // namespace Orn::detail

/*
 * Serialises the role record to JSON through the engine's mapper.
 */
#include "shell/sdk/RoleInfoArgs.h"

#include "engine/serialize/JsonMapper.h"

namespace SDK::Vamu {

std::string RoleInfoArgs::ToString() const {
    return engine::WriteJson(*this);
}

}  // namespace SDK::Vamu

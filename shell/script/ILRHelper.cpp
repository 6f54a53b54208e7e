/*
 * Creates interpreted instances by full type name; ILRRegister's function of the same name
 * forwards to ILRHelper, so both raise the same error for a missing type.
 */
#include "shell/script/ILRHelper.h"

#include <stdexcept>
#include <string>

#include "engine/script/Domain.h"
#include "shell/script/ILRRegister.h"

namespace Orn {

engine::script::Ref ILRHelper::CreateInterpretedInstance(engine::script::Domain& appdomain,
                                                         std::string_view fullName) {
    const engine::script::Type type = appdomain.FindType(fullName);
    // Tested before Instantiate, so the error can name the type that was asked for.
    if (!type) throw std::runtime_error("The hot-fix package has no type " + std::string(fullName));
    return appdomain.Instantiate(type);
}

engine::script::Ref ILRRegister::CreateInterpretedInstance(engine::script::Domain& appdomain,
                                                           std::string_view fullName) {
    return ILRHelper::CreateInterpretedInstance(appdomain, fullName);
}

}  // namespace Orn

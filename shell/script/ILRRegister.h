#pragma once
// ILRRegister: the one-time set-up of an interpreter domain, run by ILRMgr after the package is
// loaded and before any hot-fix code runs. The base registers what the framework needs (value
// types, callback signatures and convertors, the logger's redirections, the adaptors, the JSON
// mapper's "ToObject" redirections); the application's AppILRRegister adds its own and the
// bindings of the shell's classes. A registrar that registers nothing still lets the package run.
// Registration is not guarded: an error ends InitInterpreter and, through it, ILRMgr::Initialize.
#include <string_view>

#include "engine/script/Ref.h"

namespace engine::script {
class Domain;
}

namespace Orn {

class ILRRegister {
public:
    virtual ~ILRRegister() = default;
    virtual void InitInterpreter(engine::script::Domain& appdomain);

    // The same operation as ILRHelper::CreateInterpretedInstance.
    static engine::script::Ref CreateInterpretedInstance(engine::script::Domain& appdomain,
                                                         std::string_view fullName);
};

// Marker types: C++ has no attributes with members to reflect on, so a class names its kind by
// deriving from one of these (ILAdapterAttribute on the adaptors; ILBindingAttribute is declared
// for bindings and used by none in the shell).
struct ILAdapterAttribute {};
struct ILBindingAttribute {};

}  // namespace Orn

#pragma once
// The application's registrar (no namespace, as the application's own classes): the framework's
// registrations first, so that the logger's and the JSON mapper's redirections are in place before
// the bindings of the shell's and the engine's classes, then those bindings and the callback
// shapes of the game's own components.
//
// Binding a further class takes a few declarative lines in AppILRRegister.cpp:
//     domain.Class<Orn::MyMgr>("Orn.MyMgr").Static<&BaseMgr<Orn::MyMgr>::I>...  (see ClassBinder.h)
#include "shell/script/ILRRegister.h"

class AppILRRegister : public Orn::ILRRegister {
public:
    void InitInterpreter(engine::script::Domain& appdomain) override;

    // The bindings alone (tests and tools that want the shell's classes without the rest).
    static void BindShellClasses(engine::script::Domain& appdomain);
};

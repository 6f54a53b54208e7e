#pragma once
// ILRHelper: creates instances of row types that may be declared in the hot-fix package. An
// interpreted type (named by full name, found in the domain) gets a new interpreted instance with
// its constructor run; a compiled type T is value-constructed.
#include <string_view>

#include "engine/script/Ref.h"

namespace engine::script {
class Domain;
}

namespace Orn {

class ILRHelper {
public:
    // A new instance of the interpreted class `fullName`. Raises std::runtime_error when the domain
    // has no such class, engine::script::ScriptError when its constructor raises.
    static engine::script::Ref CreateInterpretedInstance(engine::script::Domain& appdomain,
                                                         std::string_view fullName);
    template <class T>
    static T CreateInterpretedInstance() {
        return T{};
    }
};

}  // namespace Orn

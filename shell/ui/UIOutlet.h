#pragma once
// The named widgets of a screen, for the hot-fix code to find by name. The shell gives it no
// behaviour. Documents: "OutletInfos": [{"Name": ..., "ComponentType": ... (a registered component
// type, or anything else for a scene object), "Object": {"ref": "<path>"} for an object,
// {"ref", "component"} for a component}, ...].
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

class UIOutlet : public engine::Component {
public:
    struct OutletInfo {
        std::string Name;
        // An authoring aid; nothing in the shell reads it.
        std::string ComponentType;
        engine::Handle<engine::Object> Object;
    };
    std::vector<OutletInfo> OutletInfos;
};

#pragma once
// An animation controller reduced to what game code drives: named boolean parameters. There is no
// skeletal animation; the parameters are what a picture or a test reads back. Main thread only.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Component.h"

namespace engine {

class Animator : public Component {
public:
    // Creates the parameter on first use. Never allocates once a name has been set before.
    void SetBool(std::string_view name, bool value) {
        for (auto& [n, v] : bools)
            if (n == name) {
                v = value;
                return;
            }
        bools.emplace_back(std::string(name), value);
    }
    // false for a parameter never set.
    bool GetBool(std::string_view name) const {
        for (const auto& [n, v] : bools)
            if (n == name) return v;
        return false;
    }
    bool HasParameter(std::string_view name) const {
        for (const auto& [n, v] : bools)
            if (n == name) return true;
        return false;
    }

private:
    std::vector<std::pair<std::string, bool>> bools;  // few per controller: a scan beats a map
};

}  // namespace engine

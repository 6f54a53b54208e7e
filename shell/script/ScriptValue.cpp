/*
 * Turns a ScriptValue into text, choosing the format by the alternative it holds; an empty value
 * gives an empty string, the same as empty text.
 */
#include "shell/script/ScriptValue.h"

#include <fmt/format.h>

namespace Orn {

std::string ScriptValueText(const ScriptValue& value) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(bool flag) const { return flag ? "True" : "False"; }
        std::string operator()(std::int64_t number) const { return fmt::format("{}", number); }
        std::string operator()(double number) const { return fmt::format("{}", number); }
        std::string operator()(const std::string& text) const { return text; }
    };
    // An added alternative that no overload accepts stops the build here.
    return std::visit(Visitor{}, value);
}

}  // namespace Orn

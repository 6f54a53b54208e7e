#pragma once
// ScriptValue: one argument or result of a call across the hot-fix bridge, the shell's form of an
// interpreter "object": nothing, a bool, an integer, a number or a text. Values of any other kind
// cross through the bindings, not through the by-name calls.
#include <cstdint>
#include <string>
#include <variant>

namespace Orn {

using ScriptValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// The value's text form: "" for nothing, "True"/"False", decimal numbers (shortest round-trip form),
// the text itself.
std::string ScriptValueText(const ScriptValue& value);

inline bool IsEmpty(const ScriptValue& value) {
    return std::holds_alternative<std::monostate>(value);
}

}  // namespace Orn

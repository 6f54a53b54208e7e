#pragma once
// JSON to interpreted objects: the handler behind the JSON mapper's "ToObject" for hot-fix code.
//
// ToObject(json [, class]) parses one JSON text. Without a class it answers plain Lua values
// (objects as tables, arrays as sequences from 1, null as nil). With an interpreted class (made by
// Class()) it creates an instance (running its ctor with no arguments) and sets a field per JSON
// key; a nested object becomes an instance of the class named in the class's `__fields` table
// for that key ({ weapon = "OrnHot.Weapon" }), or a plain table. Malformed JSON raises a Lua error
// with the parser's message.
#include <string_view>

#include "engine/script/Ref.h"

namespace engine::script {

class Domain;
struct Type;

// Installs the handler as call redirections of `mapperPath`.ToObject, .ToObjectFromReader and
// .ToObjectFromTextReader (all take the JSON text); the first redirection of each name wins.
void RedirectJsonToObject(Domain& domain, std::string_view mapperPath = "JsonMapper");

// The same conversion from C++: an instance of `cls` (or plain values for an empty Type).
Ref JsonToObject(Domain& domain, const Type& cls, std::string_view json);

}  // namespace engine::script

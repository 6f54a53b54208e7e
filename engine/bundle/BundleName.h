#pragma once
// Bundle names: how the packer makes them from content folders and how the runtime turns a
// caller's name into the name it looks up. Both go through these functions, so the two always agree.
//
// A bundle name is lower case in ASCII only ("UI/Login" -> "ui/login"). Other characters have no
// single lower case that every tool agrees on, so the packer refuses them in bundle names; a caller
// name holding them is passed on unchanged by the runtime and finds no packed bundle.
#include <string>
#include <string_view>

namespace engine {

// A-Z become a-z; every other byte stays as it is.
std::string NormaliseBundleName(std::string_view name);

// Why `name` cannot name a bundle (or the manifest bundle), or empty when it can: the checked-path
// rules (engine/core/RelativePath.h), then what the resource manifest cannot carry ("|" separates
// its fields, a line break ends its lines, and other control characters), then non-ASCII.
std::string_view BundleNameProblem(std::string_view name);

// The same for a file inside a bundle (its entry and default asset name): checked path, no "|"
// and no control characters; any other UTF-8 text is fine.
std::string_view EntryNameProblem(std::string_view name);

}  // namespace engine

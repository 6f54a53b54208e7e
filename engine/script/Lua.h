#pragma once
// The one include of the Lua C API for the interpreter host. The library is Debian's C++ build of
// Lua 5.4: its errors unwind as C++ exceptions, so destructors of binding frames run when a Lua
// error passes through them (the C build would long-jump past them).
#include <lua.hpp>

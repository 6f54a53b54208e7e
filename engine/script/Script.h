#pragma once
// The interpreter host: Lua 5.4 domains, verified package loading, types by full name, calls by
// name and by handle, and the binding layer. Include this header to get all of it.
//
//     engine::script::Domain domain;                       // sandboxed lua_State
//     domain.LoadPackage(verifiedChunks);                  // only binary chunks, already verified
//     auto update = domain.FindMethod("OrnHot.Main", "Update", 1);   // resolve once
//     {
//         auto call = domain.BeginInvoke(update);           // per frame: no lookup, no allocation
//         call.Push(0.016f);
//         call.Invoke(0);                                   // ScriptError with file:line, traceback
//     }
//     domain.Invoke("OrnHot.ILRMainCall", "OnApplicationQuit");   // missing: nothing, no error
//
//     struct Counter { int n = 0; void Set(int v) { n = v; } int Get() const { return n; } };
//     domain.Class<Counter>("Counter").Constructor<>()
//         .Method<&Counter::Set>("Set").Method<&Counter::Get>("Get");   // Lua: c = Counter(); c:Set(1)
//
//     std::function<void(int)> cb = engine::script::Callback<void(int)>::From(luaFunctionRef);
//
// Headers: Domain.h (domains, types, calls, redirections), Invocation.h (call contexts),
// ClassBinder.h (classes), Stack.h (conversions), Function.h (C++ callables as Lua functions),
// Callback.h (Lua functions as std::function), Coroutine.h (coroutines driven from C++),
// Adaptor.h (C++ interfaces implemented by Lua objects), Vectors.h (GLM value types),
// Protobuf.h (coded streams, message adaptor), JsonObject.h (JSON to interpreted classes),
// ChunkPackage.h (package byte form, compiling), Debugger.h (debugger service),
// ScriptError.h, StackCheck.h.
#include "engine/script/Adaptor.h"
#include "engine/script/Callback.h"
#include "engine/script/ChunkPackage.h"
#include "engine/script/ClassBinder.h"
#include "engine/script/Coroutine.h"
#include "engine/script/Domain.h"
#include "engine/script/Function.h"
#include "engine/script/Invocation.h"
#include "engine/script/Ref.h"
#include "engine/script/ScriptError.h"
#include "engine/script/Stack.h"
#include "engine/script/StackCheck.h"
#include "engine/script/Vectors.h"

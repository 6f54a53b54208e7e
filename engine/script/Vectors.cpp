/*
 * Exposes GLM vectors and quaternions to Lua as small userdata boxes, with operators, fields,
 * properties and functions written directly against the Lua C API. BindVectors runs SetUp once per
 * type, which creates the class, swaps in the accessors defined here and fills the metatable, the
 * method table and the class table. At run time a call enters one of the C functions, which
 * fetches its operands with Check or Test, computes with GLM and pushes a new box through PushV,
 * so operands stay unchanged. Only the NewIndex functions write into an existing box. The index
 * functions depend on the method table that SetUp binds as their first upvalue.
 */
#include "engine/script/Vectors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/script/Domain.h"

namespace engine::script {

namespace {

using detail::ObjectAt;
using detail::PushInline;

// Returns a reference into the userdata itself, so a write through it changes the script's own
// value. RaiseWrongObject must not return, because p is dereferenced right after it.
template <class V>
V& Check(lua_State* L, int i) {
    void* p = ObjectAt(L, i, TagOf<V>());
    if (!p) detail::RaiseWrongObject(L, i, TagOf<V>());
    return *static_cast<V*>(p);
}

// The non-raising counterpart of Check: null means the argument is not a V, which lets Mul, Eq and
// QuatEuler choose between overloads.
template <class V>
V* Test(lua_State* L, int i) {
    return static_cast<V*>(ObjectAt(L, i, TagOf<V>()));
}

// Returns the result count as well, so a binding can end with `return PushV(...)`.
template <class V>
int PushV(lua_State* L, const V& v) {
    PushInline<V>(L, v);
    return 1;
}

template <class V>
constexpr int kSize = V::length();

template <class V>
using Scalar = typename V::value_type;

// Integer vectors go through luaL_checkinteger, so a fraction such as 1.5 raises an error instead
// of being rounded silently.
template <class V>
Scalar<V> ArgScalar(lua_State* L, int i) {
    if constexpr (std::is_integral_v<Scalar<V>>) {
        return static_cast<Scalar<V>>(luaL_checkinteger(L, i));
    } else {
        return static_cast<Scalar<V>>(luaL_checknumber(L, i));
    }
}

template <class V>
void PushScalar(lua_State* L, Scalar<V> s) {
    if constexpr (std::is_integral_v<Scalar<V>>) {
        lua_pushinteger(L, s);
    } else {
        lua_pushnumber(L, s);
    }
}

// Component index of "x", "y", "z", "w", or -1.
int Component(const char* key, std::size_t len, int size) {
    if (len != 1) return -1;
    int c = -1;
    switch (key[0]) {
        case 'x':
            c = 0;
            break;
        case 'y':
            c = 1;
            break;
        case 'z':
            c = 2;
            break;
        case 'w':
            c = 3;
            break;
        case 'r':  // a Vector4 is also a colour
            c = size == 4 ? 0 : -1;
            break;
        case 'g':
            c = size == 4 ? 1 : -1;
            break;
        case 'b':
            c = size == 4 ? 2 : -1;
            break;
        case 'a':
            c = size == 4 ? 3 : -1;
            break;
        default:
            return -1;
    }
    // Rejects letters beyond the type's size: "z" gives 2, which is valid for Vector3 but becomes
    // -1 for Vector2. The quaternion accessors pass 4 as the size, so they also accept the colour
    // letters.
    return c < size ? c : -1;
}

template <class V>
int New(lua_State* L) {
    // The braces zero every component, and the loop overwrites only those that were given.
    // Vector3.New(1, nil, 3) therefore yields (1, 0, 3), and arguments beyond the size are
    // ignored.
    V v{};
    for (int c = 0; c < kSize<V>; ++c) {
        if (!lua_isnoneornil(L, c + 1)) v[c] = ArgScalar<V>(L, c + 1);
    }
    return PushV(L, v);
}

// The __index metamethod. It tries component letters first, then the computed properties, and last
// the method table, so a method named like a component or a property could not be reached.
template <class V>
int Index(lua_State* L) {
    V& v = Check<V>(L, 1);
    std::size_t len = 0;
    const char* key = lua_tolstring(L, 2, &len);
    // A key that is neither a string nor a number has no text; returning no results makes the
    // field read as nil.
    if (!key) return 0;
    if (int c = Component(key, len, kSize<V>); c >= 0) {
        PushScalar<V>(L, v[c]);
        return 1;
    }
    // GLM's length and dot accept only floating-point vectors, so this block must be compiled out
    // for Vector2Int; there these names fall through to the method table.
    if constexpr (std::is_floating_point_v<Scalar<V>>) {
        if (std::strcmp(key, "magnitude") == 0) {
            lua_pushnumber(L, glm::length(v));
            return 1;
        }
        if (std::strcmp(key, "sqrMagnitude") == 0) {
            lua_pushnumber(L, glm::dot(v, v));
            return 1;
        }
        // Below a length of 1e-5 the result is the zero vector, which avoids dividing by almost
        // nothing. For example, (3, 4) has length 5 and gives (0.6, 0.8).
        if (std::strcmp(key, "normalized") == 0) {
            const auto m = glm::length(v);
            return PushV(L, m > 1e-5f ? v / m : V{});
        }
    }
    lua_pushvalue(L, 2);
    // Upvalue 1 is the method table bound by SetUp. The raw read runs no further metamethods, and
    // an unknown key gives nil.
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
}

// The __newindex metamethod. It changes the box in place, so every Lua variable holding the same
// box sees the new component. Computed properties such as magnitude are not components and raise
// the error.
template <class V>
int NewIndex(lua_State* L) {
    V& v = Check<V>(L, 1);
    std::size_t len = 0;
    const char* key = luaL_checklstring(L, 2, &len);
    const int c = Component(key, len, kSize<V>);
    if (c < 0) return luaL_error(L, "cannot set '%s' on %s", key, TagOf<V>().name);
    v[c] = ArgScalar<V>(L, 3);
    return 0;
}

template <class V>
int Add(lua_State* L) {
    return PushV(L, Check<V>(L, 1) + Check<V>(L, 2));
}
template <class V>
int Sub(lua_State* L) {
    return PushV(L, Check<V>(L, 1) - Check<V>(L, 2));
}
// Lua calls __mul when either operand has it, so the vector may stand on either side. Two vectors
// multiply per component: (1, 2) * (3, 4) is (3, 8), while 2 * (1, 2) takes the last line and
// gives (2, 4).
template <class V>
int Mul(lua_State* L) {
    if (V* a = Test<V>(L, 1)) {
        if (V* b = Test<V>(L, 2)) return PushV(L, *a * *b);
        return PushV(L, *a * ArgScalar<V>(L, 2));
    }
    return PushV(L, Check<V>(L, 2) * ArgScalar<V>(L, 1));
}
template <class V>
int Div(lua_State* L) {
    // The divisor must be a number, so a vector on the right raises an error here, including in
    // number / vector.
    const Scalar<V> d = ArgScalar<V>(L, 2);
    if constexpr (std::is_integral_v<Scalar<V>>) {
        // Integer division by zero is undefined in C++ and must be stopped before the operator
        // runs. Floating-point vectors skip this and yield infinities or NaN. Integer results
        // truncate toward zero: (7, -7) / 2 is (3, -3).
        if (d == 0) return luaL_error(L, "%s divided by zero", TagOf<V>().name);
    }
    return PushV(L, Check<V>(L, 1) / d);
}
template <class V>
int Unm(lua_State* L) {
    return PushV(L, -Check<V>(L, 1));
}
// Lua may call __eq with a different kind of userdata on one side, so both operands use Test and a
// mismatch is simply unequal. The floating-point tolerance means equality is not transitive: a ==
// b and b == c do not imply a == c.
template <class V>
int Eq(lua_State* L) {
    V* a = Test<V>(L, 1);
    V* b = Test<V>(L, 2);
    bool equal = a && b;
    if (equal) {
        if constexpr (std::is_floating_point_v<Scalar<V>>) {
            // Tolerance as game code expects of positions: squared distance below 1e-10.
            const V d = *a - *b;
            equal = glm::dot(d, d) < 1e-10f;
        } else {
            equal = *a == *b;
        }
    }
    lua_pushboolean(L, equal);
    return 1;
}
template <class V>
int ToString(lua_State* L) {
    const V& v = Check<V>(L, 1);
    char buf[128];
    int n = 0;
    n += std::snprintf(buf + n, sizeof buf - n, "(");
    for (int c = 0; c < kSize<V>; ++c) {
        // The format adds the separator before every component but the first. The cast to double
        // is required by %f, since Vector2Int holds integers.
        n += std::snprintf(buf + n, sizeof buf - n, c ? ", %.2f" : "%.2f", static_cast<double>(v[c]));
    }
    std::snprintf(buf + n, sizeof buf - n, ")");
    lua_pushstring(L, buf);
    return 1;
}

template <class V>
int Dot(lua_State* L) {
    lua_pushnumber(L, glm::dot(Check<V>(L, 1), Check<V>(L, 2)));
    return 1;
}
template <class V>
int Distance(lua_State* L) {
    lua_pushnumber(L, glm::distance(Check<V>(L, 1), Check<V>(L, 2)));
    return 1;
}
template <class V>
int Lerp(lua_State* L) {
    // Clamping keeps the result between the two ends: from 0 to 8, t = 0.25 gives 2 and t = 3
    // gives 8.
    const float t = std::clamp(static_cast<float>(luaL_checknumber(L, 3)), 0.0f, 1.0f);
    return PushV(L, Check<V>(L, 1) + (Check<V>(L, 2) - Check<V>(L, 1)) * t);
}
template <class V>
int Normalize(lua_State* L) {
    const V& v = Check<V>(L, 1);
    const auto m = glm::length(v);
    return PushV(L, m > 1e-5f ? v / m : V{});
}
template <class V>
int Magnitude(lua_State* L) {
    lua_pushnumber(L, glm::length(Check<V>(L, 1)));
    return 1;
}
// The operand order sets the sign: with the constants below, Cross(right, up) is (0, 0, 1), which
// is forward, and swapping them gives back.
int Cross(lua_State* L) {
    return PushV(L, glm::cross(Check<glm::vec3>(L, 1), Check<glm::vec3>(L, 2)));
}
int Vector3FromVector2(lua_State* L) {
    const glm::vec2& v = Check<glm::vec2>(L, 1);
    return PushV(L, glm::vec3(v, 0.0f));
}
int Vector2FromVector3(lua_State* L) {
    return PushV(L, glm::vec2(Check<glm::vec3>(L, 1)));
}

// Constant vectors are fresh values on every access: a shared one could be changed through x/y/z.
template <class V>
int Constants(lua_State* L) {
    // SetUp installs this as __index on the class table's metatable, so Lua calls it only for keys
    // the class table lacks. Argument 1 is the class table and argument 2 the key.
    const char* key = luaL_checkstring(L, 2);
    using S = Scalar<V>;
    // Already the value for "zero", which is why that branch is empty.
    V v{};
    // The size check keeps the write in range, as this lambda is also compiled for types without a
    // third component.
    auto axis = [&](int c, S s) {
        if (c < kSize<V>) v[c] = s;
    };
    if (std::strcmp(key, "zero") == 0) {
    } else if (std::strcmp(key, "one") == 0) {
        v = V(S(1));
    } else if (std::strcmp(key, "up") == 0) {
        axis(1, S(1));
    } else if (std::strcmp(key, "down") == 0) {
        axis(1, S(-1));
    } else if (std::strcmp(key, "right") == 0) {
        axis(0, S(1));
    } else if (std::strcmp(key, "left") == 0) {
        axis(0, S(-1));
    } else if (kSize<V> == 3 && std::strcmp(key, "forward") == 0) {
        axis(2, S(1));
    } else if (kSize<V> == 3 && std::strcmp(key, "back") == 0) {
        axis(2, S(-1));
    } else {
        // No results reads as nil, so an unknown constant, or "forward" on Vector2, raises no
        // error here.
        return 0;
    }
    return PushV(L, v);
}

int QuatNew(lua_State* L) {
    // Lua order x, y, z, w; no arguments is the identity.
    if (lua_gettop(L) == 0) return PushV(L, glm::quat(1, 0, 0, 0));
    // GLM's constructor takes w first, so Lua argument 4 moves to the front. Once any argument is
    // present all four must be numbers, because luaL_checknumber raises on a missing one.
    return PushV(
        L, glm::quat(static_cast<float>(luaL_checknumber(L, 4)), static_cast<float>(luaL_checknumber(L, 1)),
                     static_cast<float>(luaL_checknumber(L, 2)), static_cast<float>(luaL_checknumber(L, 3))));
}
int QuatIndex(lua_State* L) {
    glm::quat& q = Check<glm::quat>(L, 1);
    std::size_t len = 0;
    const char* key = lua_tolstring(L, 2, &len);
    if (!key) return 0;
    if (int c = Component(key, len, 4); c >= 0) {
        // Components are picked by name because the memory order of a GLM quaternion depends on
        // how GLM is configured, so indexing it directly could return w for "x".
        const float values[] = {q.x, q.y, q.z, q.w};
        lua_pushnumber(L, values[c]);
        return 1;
    }
    // GLM returns radians, while the script side works in degrees throughout.
    if (std::strcmp(key, "eulerAngles") == 0) return PushV(L, glm::degrees(glm::eulerAngles(q)));
    if (std::strcmp(key, "normalized") == 0) return PushV(L, glm::normalize(q));
    lua_pushvalue(L, 2);
    lua_rawget(L, lua_upvalueindex(1));
    return 1;
}
int QuatNewIndex(lua_State* L) {
    glm::quat& q = Check<glm::quat>(L, 1);
    std::size_t len = 0;
    const char* key = luaL_checklstring(L, 2, &len);
    const int c = Component(key, len, 4);
    if (c < 0) return luaL_error(L, "cannot set '%s' on Quaternion", key);
    // Pointers into the box, in the same x, y, z, w order as QuatIndex reads, so a write and a
    // later read agree.
    float* slots[] = {&q.x, &q.y, &q.z, &q.w};
    *slots[c] = static_cast<float>(luaL_checknumber(L, 3));
    return 0;
}
// In a * b the rotation b applies first, then a. The quaternion must be the left operand; a right
// operand that is neither a quaternion nor a Vector3 raises from the last Check.
int QuatMul(lua_State* L) {
    const glm::quat& a = Check<glm::quat>(L, 1);
    if (glm::quat* b = Test<glm::quat>(L, 2)) return PushV(L, a * *b);
    return PushV(L, a * Check<glm::vec3>(L, 2));
}
// Assumes unit quaternions, whose dot product is the cosine of half the angle between them. The
// threshold then treats rotations less than about 0.16 degrees apart as equal.
int QuatEq(lua_State* L) {
    glm::quat* a = Test<glm::quat>(L, 1);
    glm::quat* b = Test<glm::quat>(L, 2);
    // The same rotation: |dot| close to 1 (q and -q rotate alike).
    lua_pushboolean(L, a && b && std::abs(glm::dot(*a, *b)) > 1.0f - 1e-6f);
    return 1;
}
int QuatToString(lua_State* L) {
    const glm::quat& q = Check<glm::quat>(L, 1);
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.5f, %.5f, %.5f, %.5f)", q.x, q.y, q.z, q.w);
    lua_pushstring(L, buf);
    return 1;
}
// Accepts either one Vector3 or three numbers, in degrees; GLM's constructor from a vec3 expects
// radians, hence the conversion.
int QuatEuler(lua_State* L) {
    glm::vec3 e;
    if (glm::vec3* v = Test<glm::vec3>(L, 1)) {
        e = *v;
    } else {
        e = {static_cast<float>(luaL_checknumber(L, 1)), static_cast<float>(luaL_checknumber(L, 2)),
             static_cast<float>(luaL_checknumber(L, 3))};
    }
    return PushV(L, glm::quat(glm::radians(e)));
}
int QuatAngle(lua_State* L) {
    // The absolute value makes q and -q count as the same rotation. The cap at 1 matters because
    // rounding can push the dot slightly above it, where acos returns NaN. Example: identity
    // against a 90 degree turn has dot 0.7071, acos gives 45 degrees, and doubling gives 90.
    const float d = std::min(std::abs(glm::dot(Check<glm::quat>(L, 1), Check<glm::quat>(L, 2))), 1.0f);
    lua_pushnumber(L, glm::degrees(2.0f * std::acos(d)));
    return 1;
}
int QuatAngleAxis(lua_State* L) {
    const float degrees = static_cast<float>(luaL_checknumber(L, 1));
    // angleAxis expects a unit axis, so its length is removed first: (0, 2, 0) turns the same way
    // as (0, 1, 0).
    return PushV(L, glm::angleAxis(glm::radians(degrees), glm::normalize(Check<glm::vec3>(L, 2))));
}
int QuatInverse(lua_State* L) {
    return PushV(L, glm::inverse(Check<glm::quat>(L, 1)));
}
int QuatDot(lua_State* L) {
    lua_pushnumber(L, glm::dot(Check<glm::quat>(L, 1), Check<glm::quat>(L, 2)));
    return 1;
}
// Plays the part of Constants for Quaternion and is installed the same way; keys other than
// "identity" read as nil.
int QuatIdentity(lua_State* L) {
    if (std::strcmp(luaL_checkstring(L, 2), "identity") != 0) return 0;
    return PushV(L, glm::quat(1, 0, 0, 0));
}

// Registers the class and replaces the generic accessors with the vector's own.
void SetUp(Domain& domain, TypeTag& tag, const char* name, lua_CFunction ctor, lua_CFunction index,
           lua_CFunction newindex, lua_CFunction constants, const std::vector<luaL_Reg>& metamethods,
           const std::vector<luaL_Reg>& statics, const std::vector<luaL_Reg>& methods) {
    lua_State* L = domain.State();
    // Declared first so that it is checked last, after the lua_settop at the end has restored the
    // entry height.
    StackGuard guard(L);
    detail::CreateClass(domain, tag, name);
    detail::PushMetatable(L, tag);
    // Absolute indices are kept for the tables because the pushes that follow would shift relative
    // ones.
    const int mt = lua_gettop(L);
    detail::PushClassTable(L, tag, 1);
    const int methodTable = lua_gettop(L);
    for (const luaL_Reg& r : methods) {
        PushRawFunction(L, r.func, r.name);
        domain.InstallMember(methodTable, std::string(name) + "." + r.name, r.name);
    }
    // A copy of the method table becomes upvalue 1 of the index function. Index and QuatIndex read
    // exactly that slot, so the closure must be created with this single upvalue.
    lua_pushvalue(L, methodTable);
    lua_pushcclosure(L, index, 1);
    lua_setfield(L, mt, "__index");
    lua_pushcfunction(L, newindex);
    lua_setfield(L, mt, "__newindex");
    // GLM values are trivially destructible: without __gc the collector frees them in its cheap
    // sweep instead of queueing a finalizer per temporary.
    lua_pushnil(L);
    lua_setfield(L, mt, "__gc");
    for (const luaL_Reg& r : metamethods) {
        PushRawFunction(L, r.func, r.name);
        lua_setfield(L, mt, r.name);
    }
    detail::PushClassTable(L, tag, 0);
    const int cls = lua_gettop(L);
    PushRawFunction(L, ctor, "New");
    domain.InstallMember(cls, std::string(name) + ".New", "New");
    for (const luaL_Reg& r : statics) {
        PushRawFunction(L, r.func, r.name);
        domain.InstallMember(cls, std::string(name) + "." + r.name, r.name);
    }
    if (constants) {
        // Relies on the class table already having a metatable: without one nothing would be
        // pushed, and the relative index below would hit the wrong slot.
        lua_getmetatable(L, cls);
        lua_pushcfunction(L, constants);
        lua_setfield(L, -2, "__index");
        lua_pop(L, 1);
    }
    // Drops the metatable, the method table and the class table together, returning to the height
    // at entry.
    lua_settop(L, mt - 1);
}

// The reference entries of the value types, whose members are raw functions.
void DescribeVectors(ApiRegistry& api) {
    // Sets only the class summary; the member signatures follow below. All of them are plain
    // strings the compiler cannot check against the functions, so change them together with the
    // tables in BindVectors.
    const auto value = [&](const char* name, const char* doc) {
        api.Class(name, ClassKind::ValueType).doc = doc;
    };
    value("Vector2", "2D vector (value type): fields x, y; + - (vectors), * / (number), unary -, ==.");
    value("Vector2Int", "2D integer vector (value type): fields x, y; + - * / ==.");
    value("Vector3", "3D vector (value type): fields x, y, z; + - (vectors), * / (number), unary -, ==.");
    value("Vector4", "4D vector and colour (value type): fields x, y, z, w (also r, g, b, a); + - * / ==.");
    value("Quaternion", "Rotation (value type): fields x, y, z, w; q1 * q2, q * Vector3 rotates, ==.");
    for (const char* v : {"Vector2", "Vector3", "Vector4"}) {
        const std::string self(v);
        api.Describe(v, "New", MemberKind::Constructor, "(x: number?, y: number?, ...) -> " + self,
                     "Missing components are 0.");
        api.Describe(v, "Dot", MemberKind::Static, "(a: " + self + ", b: " + self + ") -> number");
        api.Describe(v, "Distance", MemberKind::Static, "(a: " + self + ", b: " + self + ") -> number");
        api.Describe(v, "Lerp", MemberKind::Static,
                     "(a: " + self + ", b: " + self + ", t: number) -> " + self);
        api.Describe(v, "Normalize", MemberKind::Static, "(v: " + self + ") -> " + self);
        api.Describe(v, "Magnitude", MemberKind::Static, "(v: " + self + ") -> number");
        api.Describe(v, "magnitude", MemberKind::Property, "number");
        api.Describe(v, "sqrMagnitude", MemberKind::Property, "number");
        api.Describe(v, "normalized", MemberKind::Property, self);
        api.Describe(v, "zero", MemberKind::Constant, self);
        api.Describe(v, "one", MemberKind::Constant, self);
    }
    for (const char* v : {"Vector2", "Vector3"}) {
        const std::string self(v);
        for (const char* c : {"up", "down", "left", "right"}) api.Describe(v, c, MemberKind::Constant, self);
    }
    api.Describe("Vector3", "forward", MemberKind::Constant, "Vector3");
    api.Describe("Vector3", "back", MemberKind::Constant, "Vector3");
    api.Describe("Vector3", "Cross", MemberKind::Static, "(a: Vector3, b: Vector3) -> Vector3");
    api.Describe("Vector3", "FromVector2", MemberKind::Static, "(v: Vector2) -> Vector3");
    api.Describe("Vector3", "ToVector2", MemberKind::Method, "() -> Vector2");
    api.Describe("Vector2", "FromVector3", MemberKind::Static, "(v: Vector3) -> Vector2");
    api.Describe("Vector2", "ToVector3", MemberKind::Method, "() -> Vector3");
    api.Describe("Vector2Int", "New", MemberKind::Constructor, "(x: integer?, y: integer?) -> Vector2Int");
    api.Describe("Quaternion", "New", MemberKind::Constructor,
                 "(x: number?, y: number?, z: number?, w: number?) -> Quaternion");
    api.Describe("Quaternion", "identity", MemberKind::Constant, "Quaternion");
    api.Describe("Quaternion", "Euler", MemberKind::Static, "(x: number, y: number, z: number) -> Quaternion",
                 "Degrees: x pitch, y yaw, z roll.");
    api.Describe("Quaternion", "Angle", MemberKind::Static, "(a: Quaternion, b: Quaternion) -> number",
                 "Degrees.");
    api.Describe("Quaternion", "AngleAxis", MemberKind::Static,
                 "(degrees: number, axis: Vector3) -> Quaternion");
    api.Describe("Quaternion", "Inverse", MemberKind::Static, "(q: Quaternion) -> Quaternion");
    api.Describe("Quaternion", "Dot", MemberKind::Static, "(a: Quaternion, b: Quaternion) -> number");
    api.Describe("Quaternion", "eulerAngles", MemberKind::Property, "Vector3");
    api.Describe("Quaternion", "normalized", MemberKind::Property, "Quaternion");
}

// The names are Lua's metamethod keys, which SetUp stores in the metatable as they stand. The four
// vector types share this list, while Quaternion supplies its own shorter one.
template <class V>
std::vector<luaL_Reg> Arithmetic() {
    return {{"__add", &Add<V>}, {"__sub", &Sub<V>}, {"__mul", &Mul<V>},          {"__div", &Div<V>},
            {"__unm", &Unm<V>}, {"__eq", &Eq<V>},   {"__tostring", &ToString<V>}};
}

}  // namespace

// Some functions serve two classes: Vector3FromVector2 is both the static Vector3.FromVector2(v)
// and the method v:ToVector3(), because a colon call passes v as argument 1. Vector2FromVector3 is
// shared the same way.
void BindVectors(Domain& domain) {
    SetUp(domain, TagOf<glm::vec2>(), "Vector2", &New<glm::vec2>, &Index<glm::vec2>, &NewIndex<glm::vec2>,
          &Constants<glm::vec2>, Arithmetic<glm::vec2>(),
          {{"Dot", &Dot<glm::vec2>},
           {"Distance", &Distance<glm::vec2>},
           {"Lerp", &Lerp<glm::vec2>},
           {"Normalize", &Normalize<glm::vec2>},
           {"Magnitude", &Magnitude<glm::vec2>},
           {"FromVector3", &Vector2FromVector3}},
          {{"ToVector3", &Vector3FromVector2}});
    // No statics or methods: the shared ones rely on GLM functions or float scaling that integer
    // vectors do not support.
    SetUp(domain, TagOf<glm::ivec2>(), "Vector2Int", &New<glm::ivec2>, &Index<glm::ivec2>,
          &NewIndex<glm::ivec2>, &Constants<glm::ivec2>, Arithmetic<glm::ivec2>(), {}, {});
    SetUp(domain, TagOf<glm::vec3>(), "Vector3", &New<glm::vec3>, &Index<glm::vec3>, &NewIndex<glm::vec3>,
          &Constants<glm::vec3>, Arithmetic<glm::vec3>(),
          {{"Dot", &Dot<glm::vec3>},
           {"Distance", &Distance<glm::vec3>},
           {"Lerp", &Lerp<glm::vec3>},
           {"Cross", &Cross},
           {"Normalize", &Normalize<glm::vec3>},
           {"Magnitude", &Magnitude<glm::vec3>},
           {"FromVector2", &Vector3FromVector2}},
          {{"ToVector2", &Vector2FromVector3}});
    SetUp(domain, TagOf<glm::vec4>(), "Vector4", &New<glm::vec4>, &Index<glm::vec4>, &NewIndex<glm::vec4>,
          &Constants<glm::vec4>, Arithmetic<glm::vec4>(),
          {{"Dot", &Dot<glm::vec4>},
           {"Distance", &Distance<glm::vec4>},
           {"Lerp", &Lerp<glm::vec4>},
           {"Normalize", &Normalize<glm::vec4>},
           {"Magnitude", &Magnitude<glm::vec4>}},
          {});
    // Without __add, __sub, __div or __unm here, this list gives quaternions only multiplication,
    // comparison and text conversion.
    SetUp(domain, TagOf<glm::quat>(), "Quaternion", &QuatNew, &QuatIndex, &QuatNewIndex, &QuatIdentity,
          {{"__mul", &QuatMul}, {"__eq", &QuatEq}, {"__tostring", &QuatToString}},
          {{"Euler", &QuatEuler},
           {"Angle", &QuatAngle},
           {"AngleAxis", &QuatAngleAxis},
           {"Inverse", &QuatInverse},
           {"Dot", &QuatDot}},
          {});
    DescribeVectors(domain.Api());
}

}  // namespace engine::script

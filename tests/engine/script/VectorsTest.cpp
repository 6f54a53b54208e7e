/*
 * Checks the vector and quaternion types that BindVectors adds to a domain, mostly through
 * assertions evaluated in Lua. The first test covers operators, constants and conversions one
 * expression at a time; the second covers value semantics, passing glm vectors between Lua and C++
 * functions, and errors for misuse.
 */
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include "engine/script/Script.h"

using namespace engine::script;

TEST(ScriptVectors, OperationsMatchGlm) {
    Domain d;
    BindVectors(d);
    // Each line must hold in Lua.
    const char* checks[] = {
        "Vector3(1, 2, 3) + Vector3(1, 1, 1) == Vector3(2, 3, 4)",
        "Vector3(1, 2, 3) - Vector3(1, 1, 1) == Vector3(0, 1, 2)",
        "Vector3(1, 2, 3) * 2 == Vector3(2, 4, 6) and 2 * Vector3(1, 2, 3) == Vector3(2, 4, 6)",
        "Vector3(2, 4, 6) / 2 == Vector3(1, 2, 3) and -Vector3(1, 0, 0) == Vector3.left",
        "Vector3.Dot(Vector3(1, 2, 3), Vector3(4, 5, 6)) == 32",
        "Vector3.Cross(Vector3.right, Vector3.up) == Vector3.forward",
        "Vector3.Distance(Vector3.zero, Vector3(3, 4, 0)) == 5 and Vector3(3, 4, 0).magnitude == 5",
        "Vector3(3, 4, 0).sqrMagnitude == 25 and Vector3(0, 0, 9).normalized == Vector3.forward",
        "Vector3.Normalize(Vector3.zero) == Vector3.zero",
        "Vector3.Lerp(Vector3.zero, Vector3.one, 0.5) == Vector3(0.5, 0.5, 0.5)",
        "Vector3.FromVector2(Vector2(1, 2)) == Vector3(1, 2, 0) and Vector3(1, 2, 3):ToVector2() == "
        "Vector2(1, 2)",
        "Vector2(1, 2):ToVector3() == Vector3(1, 2, 0) and Vector2.FromVector3(Vector3(5, 6, 7)) == "
        "Vector2(5, 6)",
        "Vector2(3, 4).magnitude == 5 and Vector2.Dot(Vector2(1, 0), Vector2(0, 1)) == 0",
        "Vector2.up + Vector2.right == Vector2.one",
        "Vector4(1, 2, 3, 4) + Vector4.one == Vector4(2, 3, 4, 5) and Vector4(1, 2, 3, 4).w == 4",
        "Vector4.Dot(Vector4(1, 1, 1, 1), Vector4(1, 2, 3, 4)) == 10",
        "Vector2Int(3, 4) + Vector2Int(1, 1) == Vector2Int(4, 5) and math.type(Vector2Int(3, 4).x) == "
        "'integer'",
        "Quaternion.identity * Vector3(1, 2, 3) == Vector3(1, 2, 3)",
        "Quaternion.Euler(0, 90, 0) * Vector3.forward == Vector3.right",
        "Quaternion.AngleAxis(90, Vector3.up) == Quaternion.Euler(0, 90, 0)",
        "math.abs(Quaternion.Angle(Quaternion.identity, Quaternion.Euler(0, 90, 0)) - 90) < 1e-3",
        "Quaternion.Euler(10, 20, 30).eulerAngles == Vector3(10, 20, 30)",
        "Quaternion.Euler(0, 45, 0) * Quaternion.Euler(0, 45, 0) == Quaternion.Euler(0, 90, 0)",
        "Quaternion.Inverse(Quaternion.Euler(0, 90, 0)) * Vector3.right == Vector3.forward",
        "tostring(Vector3(1, 2, 3)) == '(1.00, 2.00, 3.00)'",
    };
    // Each expression is wrapped in assert and run by itself, so one that is false or raises is
    // reported and the rest still run. The table fixes the conventions too: forward is +z, right
    // crossed with up gives forward, angles are in degrees, and 90 degrees about y turns forward
    // into right.
    for (const char* check : checks) {
        SCOPED_TRACE(check);
        EXPECT_NO_THROW(d.RunText(std::string("assert(") + check + ")")) << check;
    }
}

TEST(ScriptVectors, ValuesAreCopiedAndFieldsChecked) {
    Domain d;
    BindVectors(d);
    glm::vec3 captured{};
    d.Function("Take", [&](const glm::vec3& v) { captured = v; });
    d.Function("Make", [] { return glm::vec3(7, 8, 9); });
    // a + zero gives b a value of its own: setting b.x to 10 leaves a.x at 1, and Take receives
    // (10, 2, 3). The last four lines must raise: an unknown field, a vector plus a number, an
    // integer vector divided by zero, and a Vector2 where the C++ function takes a vec3.
    d.RunText(R"lua(
      local a = Vector3(1, 2, 3)
      local b = a + Vector3.zero
      b.x = 10
      assert(a.x == 1, "a sum is a new value")
      local z = Vector3.zero; z.x = 5
      assert(Vector3.zero.x == 0, "constants are fresh values")
      Take(b)
      local m = Make(); assert(m == Vector3(7, 8, 9))
      assert(not pcall(function() a.q = 1 end))
      assert(not pcall(function() return a + 1 end))
      assert(not pcall(function() return Vector2Int(1, 1) / 0 end))
      assert(not pcall(Take, Vector2(1, 2)))
    )lua");
    EXPECT_EQ(captured, glm::vec3(10, 2, 3));
}

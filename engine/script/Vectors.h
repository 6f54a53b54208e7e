#pragma once
// Value types for the engine's math on GLM, kept unboxed in userdata with metatables:
//   Vector2 (glm::vec2), Vector2Int (glm::ivec2), Vector3 (glm::vec3), Vector4 (glm::vec4),
//   Quaternion (glm::quat, stored w-last as x, y, z, w in Lua).
// Construction: Vector3.New(x, y, z) or Vector3(x, y, z) (missing components are 0); fields x, y,
// z, w read and write. Operators: + - (vectors), * / by a number (and number * vector), unary -,
// ==, tostring. Vector2/3: Dot, Distance, Lerp, (Vector3) Cross, magnitude, sqrMagnitude,
// normalized, Normalize(v), constants zero, one, up, down, left, right (and forward, back for
// Vector3), conversions Vector3.FromVector2(v2) / v3:ToVector2() and Vector2.FromVector3(v3) /
// v2:ToVector3(). Vector4: every component, + - * /, Dot, magnitude, sqrMagnitude, normalized,
// zero, one. Quaternion: identity, q1 * q2, q * Vector3 (rotation), Angle(a, b) in degrees,
// Euler(x, y, z) in degrees (x pitch, y yaw, z roll), q.eulerAngles in degrees, AngleAxis(deg,
// axis), Inverse, normalized, Dot, ==.
// Pushing a glm value from C++ copies it into such a box; reading takes a reference to the box.
// They cross as values or lent pointers only (their boxes have no finalizer, so not as shared_ptr).
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace engine::script {

class Domain;

void BindVectors(Domain& domain);

}  // namespace engine::script

#pragma once
// A count of changes to the component lists of all scene objects: bumped whenever a component is
// added to or freed from any object. What is derived from an object's components (which component
// of a kind comes first) stays right while the count is unchanged, so hot paths may remember it.
// Main thread only.
#include <cstdint>

namespace engine {

std::uint64_t ComponentListVersion();

namespace detail {
void BumpComponentListVersion();
}  // namespace detail

}  // namespace engine

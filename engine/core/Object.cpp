#include "engine/core/Object.h"

#include "engine/core/WorldState.h"

namespace engine {

Object::Object(std::string name) : name(std::move(name)), life(std::make_shared<detail::ObjectLife>()) {}

Object::~Object() {
    life->alive = false;
    life->destroyRequested = true;
}

void Object::MarkDestroyed() { detail::WorldAccess::MarkDestroyRequested(*this); }

}  // namespace engine

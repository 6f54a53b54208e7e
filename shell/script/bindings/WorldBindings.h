#pragma once
// The world components for the hot-fix code. Call after the shell's own classes are bound (the
// components derive from "engine.Object"). Every component class gets Get(sceneObject) and
// Add(sceneObject) statics: the first such component on the object (or nil), and a new one.
namespace engine::script {
class Domain;
}

namespace Orn {
void BindWorldClasses(engine::script::Domain& domain);
}

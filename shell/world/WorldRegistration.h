#pragma once
// Makes the world components (and the engine's physics, navigation and drawing components they
// build on) authorable in template and scene documents. Idempotent.
namespace Orn {
void RegisterWorldComponents();
}

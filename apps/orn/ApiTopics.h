#pragma once
// The hand-written parts of the Lua API reference: conventions that no signature shows.
#include "engine/script/ApiReference.h"

namespace orn {

engine::script::ApiReferenceText ApiTopics();

}  // namespace orn

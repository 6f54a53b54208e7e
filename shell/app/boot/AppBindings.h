#pragma once
// The hot-fix code's view of the classes above the script host: the manager registry, the
// application's constants, the partner services and the UI manager. Registered right after the
// script host's own registrations, before the hot-fix entry point runs.
namespace engine::script {
class Domain;
}

namespace OrnApp {

void BindApplication(engine::script::Domain& domain);

}  // namespace OrnApp

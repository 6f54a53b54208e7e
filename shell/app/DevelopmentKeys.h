#pragma once
// The repository's development signing key is public: a build that trusts it accepts hot-fix code
// and resource lists that anyone can sign. Such a build says so at every start and in
// `orn play --version`; a release build sets its own public keys (docs/release-keys.md).
#include <string>
#include <vector>

namespace Orn {

// One line per public key of this build that is the development key; empty for a release build.
std::vector<std::string> DevelopmentKeyWarnings();
// Writes each warning to the log (the boot calls it at every start; `orn play` also prints the
// lines on its terminal). Returns how many.
int WarnAboutDevelopmentKeys();

}  // namespace Orn

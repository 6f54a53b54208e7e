#pragma once
// The configuration database for the hot-fix code: SqliteMgr's queries, the connection and command
// objects of the SQLite access layer, and rows mapped to hot-fix row classes.
namespace engine::script {
class Domain;
}

namespace Orn {

void BindConfigClasses(engine::script::Domain& domain);

}  // namespace Orn

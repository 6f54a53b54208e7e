#pragma once
// Constants of the application build that the hot-fix code reads.
#include <string>

class AppDefine {
public:
    AppDefine() = delete;

    // The distribution channel of this build (not the Channel setting of the version request).
    static std::string Channel() { return "TOLA"; }
};

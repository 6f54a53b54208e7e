#pragma once
// The errors OpenSSL has queued on this thread, as one text ("no detail" when there are none).
// Reading them empties the queue, so that the next failure reports only its own.
#include <string>

namespace Orn {

std::string OpenSslErrors();

}  // namespace Orn

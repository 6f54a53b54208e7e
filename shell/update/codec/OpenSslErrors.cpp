/*
 * Drains the calling thread's OpenSSL error queue, oldest entry first, into one line of text with
 * "; " between entries.
 */
#include "shell/update/codec/OpenSslErrors.h"

#include <openssl/err.h>

namespace Orn {

std::string OpenSslErrors() {
    std::string text;
    while (unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty()) text += "; ";
        text += buffer;
    }
    return text.empty() ? "no detail" : text;
}

}  // namespace Orn

/*
 * Sends each entry to the innermost live capture, to stderr, or to both. The captures form a stack
 * linked through their outer pointers, with a file-wide pointer to its top that the constructor
 * and destructor move.
 */
#include "engine/core/Log.h"

#include <cstdio>

namespace engine {

namespace {
LogCapture* innermost = nullptr;
}

std::string_view ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
        case LogLevel::Exception:
            return "exception";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view text) {
    bool print = true;
    if (innermost) {
        innermost->entries.push_back(LogEntry{level, std::string(text)});
        // Only the top capture's echo counts: an outer capture neither gets the entry nor affects
        // printing.
        print = innermost->echo;
    }
    if (print) {
        const std::string_view tag = ToString(level);
        // A string_view need not end in NUL, so the length goes along as the precision.
        std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(tag.size()), tag.data(),
                     static_cast<int>(text.size()), text.data());
    }
}

LogCapture::LogCapture(bool echo) : outer(innermost), echo(echo) {
    innermost = this;
}

LogCapture::~LogCapture() {
    // Restoring the saved pointer is correct only while this capture is the top one.
    innermost = outer;
}

std::size_t LogCapture::Count(LogLevel level) const {
    std::size_t n = 0;
    for (const auto& e : entries) n += e.level == level;
    return n;
}

bool LogCapture::Contains(LogLevel level, std::string_view fragment) const {
    for (const auto& e : entries)
        if (e.level == level && e.text.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace engine

#pragma once
// The engine log: every line of the engine and the shell ends here, at one of four levels.
// Main thread only. Lines go to stderr unless a LogCapture is active; tests use the capture to
// assert on what was written.
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error, Exception };

std::string_view ToString(LogLevel level);

struct LogEntry {
    LogLevel level;
    std::string text;
};

class Log {
public:
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    // An exception entry carries the error's message; the type is not part of the contract.
    static void Exception(const std::exception& error) { Write(LogLevel::Exception, error.what()); }
    static void Exception(std::string_view message) { Write(LogLevel::Exception, message); }
    static void Write(LogLevel level, std::string_view text);
};

// While alive, the innermost capture receives every entry instead of stderr (or as well, with echo).
// Captures nest; each must be destroyed on the thread and in the reverse order of creation.
class LogCapture {
public:
    explicit LogCapture(bool echo = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<LogEntry>& Entries() const { return entries; }
    std::size_t Count(LogLevel level) const;
    // Whether an entry of this level contains the fragment.
    bool Contains(LogLevel level, std::string_view fragment) const;
    void Clear() { entries.clear(); }

private:
    friend class Log;
    std::vector<LogEntry> entries;
    LogCapture* outer;
    bool echo;
};

}  // namespace engine

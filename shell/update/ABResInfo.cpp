/*
 * Turns manifest text into entries that can be found by name, and back into text. The constructor
 * reads the header first, because entries without a state of their own may take its version, then
 * hands each further line to ReadEntry, which setFileInfo also uses. ReadEntry checks the name and
 * the numbers before the map takes the entry; bad input throws ManifestError. The map pairs a
 * vector, which keeps the order, with an index from name to position, so the two must change
 * together.
 */
#include "shell/update/ABResInfo.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <limits>

#include "engine/core/RelativePath.h"

namespace Orn {
namespace {

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Decimal with white space around it (so a CR before the LF does no harm) and an optional sign.
template <class T>
T ParseNumber(std::string_view field, std::string_view name, std::size_t line) {
    const std::string_view text = Trim(field);
    std::string_view digits = text;
    // from_chars takes a minus for signed types but no plus, so one plus is dropped here. The test
    // below then refuses "+-5", which would otherwise read as -5.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    T value{};
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || digits.front() == '+' || (text.starts_with('+') && digits.front() == '-') ||
        ptr != end || ec == std::errc::invalid_argument) {
        throw ManifestError(line, fmt::format("{} is not a number: \"{}\"", name, text));
    }
    // Tested after the form: for an int32, "3000000000" is all digits and ends up here, while
    // "3000000000x" stops at the x and is reported as not a number.
    if (ec == std::errc::result_out_of_range) {
        throw ManifestError(line, fmt::format("{} is out of range: \"{}\"", name, text));
    }
    return value;
}

// Only `a` is lowered, and only its ASCII letters, so `b` must already be lower case.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = (a[i] >= 'A' && a[i] <= 'Z') ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

bool ParseBool(std::string_view field, std::size_t line) {
    const std::string_view word = Trim(field);
    if (EqualsNoCase(word, "true")) return true;
    if (EqualsNoCase(word, "false")) return false;
    throw ManifestError(line, fmt::format("isStreaming is not True or False: \"{}\"", word));
}

void AppendNumber(std::string& out, auto value) {
    // The longest 64-bit value takes 20 characters. to_chars writes no terminator, so the length
    // comes from result.ptr.
    std::array<char, 24> buffer;
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

}  // namespace

ManifestError::ManifestError(std::size_t line, const std::string& reason)
    : std::runtime_error(line > 0 ? fmt::format("manifest line {}: {}", line, reason)
                                  : fmt::format("manifest entry: {}", reason)),
      line(line) {}

std::string ABResFile::GetFileString() const {
    std::string out;
    AppendFileString(out);
    return out;
}

void ABResFile::AppendFileString(std::string& out) const {
    out += File;
    out += '|';
    out += MD5;
    out += '|';
    AppendNumber(out, Size);
    out += isStreaming ? "|True|" : "|False|";
    AppendNumber(out, Version);
}

ABResFile* ABResFileMap::Find(std::string_view file) const {
    const Entry* entry = FindEntry(file);
    return entry ? entry->get() : nullptr;
}

// The result points into the vector, so a later Add or clear can invalidate it; the ABResFile that
// Find returns lives as long as someone shares it.
const ABResFileMap::Entry* ABResFileMap::FindEntry(std::string_view file) const {
    const auto it = index.find(file);
    return it == index.end() ? nullptr : &entries[it->second];
}

bool ABResFileMap::Add(Entry entry) {
    // The size before the push is the new entry's position. A duplicate name returns before the
    // vector is touched, which keeps both containers in step.
    const auto [it, added] = index.try_emplace(entry->File, entries.size());
    if (!added) return false;
    entries.push_back(std::move(entry));
    return true;
}

void ABResFileMap::clear() {
    entries.clear();
    index.clear();
}

void ABResFileMap::reserve(std::size_t n) {
    entries.reserve(n);
    index.reserve(n);
}

ABResInfo::ABResInfo(std::string_view fileTxt, bool isStreaming) {
    // Editors on the desktop like to start UTF-8 files with a byte-order mark.
    if (fileTxt.starts_with("\xEF\xBB\xBF")) fileTxt.remove_prefix(3);

    std::size_t lineEnd = fileTxt.find('\n');
    const std::string_view header = fileTxt.substr(0, lineEnd);
    const std::size_t bar = header.find('|');
    if (bar == std::string_view::npos) throw ManifestError(1, "the header has no \"|\"");
    Version = ParseNumber<std::int32_t>(header.substr(0, bar), "Version", 1);
    const std::string_view rest = header.substr(bar + 1);
    // Ends at a second bar and drops what follows: "7|abc|x" gives Version 7 and VersionData
    // "abc".
    VersionData = std::string(rest.substr(0, rest.find('|')));

    // Roughly 60 to 80 bytes per entry line; reserving avoids rehashing a large manifest.
    dicFileInfo.reserve(fileTxt.size() / 64 + 1);
    std::size_t lineNumber = 1;
    // A header without LF skips the loop. After a final LF one empty line is still passed on,
    // which ReadEntry ignores.
    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + 1;
        lineEnd = fileTxt.find('\n', start);
        ++lineNumber;
        const std::size_t length =
            lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start;
        ReadEntry(fileTxt.substr(start, length), isStreaming, lineNumber);
    }
}

void ABResInfo::setFileInfo(std::string_view infoStr, bool isStreaming) {
    ReadEntry(infoStr, isStreaming, 0);
}

void ABResInfo::ReadEntry(std::string_view line, bool isStreaming, std::size_t lineNumber) {
    // Five fields are all an entry can use; past that only the count matters.
    std::array<std::string_view, 5> fields;
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = line.find('|', start);
        const std::string_view field = line.substr(start, bar == std::string_view::npos ? bar : bar - start);
        if (count < fields.size()) fields[count] = field;
        ++count;
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }

    // Lines with fewer than three fields carry no entry (the empty line after the final LF among
    // them); manifests made by other tools rely on such lines being passed over.
    if (count < 3) return;

    auto entry = std::make_shared<ABResFile>();
    entry->File = std::string(fields[0]);
    // Manifests come from the network and decide where files are written.
    const std::string_view problem =
        entry->File.empty() ? std::string_view("the file name is empty")
                            : engine::RelativePathProblem(entry->File, engine::PathRules::Lenient);
    if (!problem.empty()) throw ManifestError(lineNumber, fmt::format("{}: \"{}\"", problem, entry->File));
    entry->MD5 = std::string(fields[1]);
    entry->Size = ParseNumber<std::uint64_t>(fields[2], "Size", lineNumber);
    // Only exactly five fields carry a device state; with four, or more than five, the fields
    // after Size are ignored and the defaults below apply.
    if (count == 5) {
        entry->isStreaming = ParseBool(fields[3], lineNumber);
        entry->Version = ParseNumber<std::int32_t>(fields[4], "Version", lineNumber);
    } else {
        // Manifests made outside the shell list files without a device state.
        entry->isStreaming = isStreaming;
        entry->Version = isStreaming ? Version : 0;
    }
    // A copy of the pointer goes in, so the message can still read the name when the entry is
    // refused.
    if (!dicFileInfo.Add(entry)) {
        throw ManifestError(lineNumber, fmt::format("duplicate file \"{}\"", entry->File));
    }
}

// Writes the given version in place of the member Version, which stays as it is. Every entry gets
// all five fields, so when the text is read back its own flag and version are used, not the
// defaults.
std::string ABResInfo::GetFileText(std::int32_t headerVersion) const {
    std::string out;
    // The 16 covers the header's number (at most 11 characters), its bar and its LF; 80 per entry
    // is an estimate, and the string grows if it falls short.
    out.reserve(VersionData.size() + 16 + dicFileInfo.size() * 80);
    AppendNumber(out, headerVersion);
    out += '|';
    out += VersionData;
    out += '\n';
    for (const auto& entry : dicFileInfo) {
        entry->AppendFileString(out);
        out += '\n';
    }
    return out;
}

}  // namespace Orn

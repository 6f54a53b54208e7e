#pragma once
// The resource manifest "ABFiles.txt": a header line `Version|VersionData` and one line per file
// `File|MD5|Size[|isStreaming|Version]`, fields separated by "|", lines ended by LF.
//
// Manifests arrive from the network and their file names decide where downloads are written, so
// every File is checked: empty names, absolute paths, ".." parts and NUL characters are refused.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Orn {

// A manifest text that cannot be read. The message starts with "manifest line N: " (1-based) when
// the line is known; Line() is 0 otherwise.
class ManifestError : public std::runtime_error {
public:
    ManifestError(std::size_t line, const std::string& reason);
    std::size_t Line() const { return line; }

private:
    std::size_t line;
};

struct ABResFile {
    std::string File;  // path relative to the resource base; unique within a manifest
    std::string MD5;   // 32 lowercase hex digits, compared as exact text
    std::uint64_t Size = 0;
    bool isStreaming = false;  // the device's copy is the one shipped in the streaming assets
    std::int32_t Version = 0;  // resource version that produced the device's copy

    // The written form: File|MD5|Size|True or False|Version (no line end).
    std::string GetFileString() const;
    void AppendFileString(std::string& out) const;
};

// File name to entry, iterated in insertion order (the order of the manifest's lines). Entries are
// shared: the update's download queue holds the same objects and changes them in place.
class ABResFileMap {
public:
    using Entry = std::shared_ptr<ABResFile>;
    using const_iterator = std::vector<Entry>::const_iterator;

    const_iterator begin() const { return entries.begin(); }
    const_iterator end() const { return entries.end(); }
    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }

    // The entry named `file`, or nullptr.
    ABResFile* Find(std::string_view file) const;
    const Entry* FindEntry(std::string_view file) const;
    bool Contains(std::string_view file) const { return FindEntry(file) != nullptr; }
    // Adds the entry under its File; false (and nothing added) when that name is already present.
    // Renaming an entry after adding it is not supported: the map keeps the name it was added under.
    bool Add(Entry entry);
    void clear();
    void reserve(std::size_t n);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> index;
};

// A copy shares its entries with the original, as two references to one manifest would.
class ABResInfo {
public:
    std::int32_t Version = 0;
    std::string VersionData;  // carried along and written back unchanged
    ABResFileMap dicFileInfo;

    ABResInfo() = default;
    // Reads the whole text of a manifest file. `isStreaming` says whether it came from the streaming
    // assets directory; it decides the flag and version of entries that do not carry their own.
    // Throws ManifestError.
    ABResInfo(std::string_view fileTxt, bool isStreaming);

    // Parses one entry line and adds it; lines of fewer than three fields are ignored.
    // Throws ManifestError (without a line number).
    void setFileInfo(std::string_view infoStr, bool isStreaming);
    void Dispose() { dicFileInfo.clear(); }

    // The file text with the given header version: header and every entry, each line ended by LF.
    std::string GetFileText(std::int32_t headerVersion) const;

private:
    void ReadEntry(std::string_view line, bool isStreaming, std::size_t lineNumber);
};

}  // namespace Orn

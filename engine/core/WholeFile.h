#pragma once
// Reading a whole file into memory: the one reader that every folder uses, so that every caller
// gets the same checks (a folder or a device is not a file) and the same error text.
// Any thread.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace engine {

// The whole content of `path`. Throws std::runtime_error "cannot read <file>: <reason>" when it
// is missing, not a regular file, or a read fails; nothing partial is returned.
std::string ReadWholeFile(const std::filesystem::path& path);
std::vector<std::uint8_t> ReadWholeFileBytes(const std::filesystem::path& path);

}  // namespace engine

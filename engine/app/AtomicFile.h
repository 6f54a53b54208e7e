#pragma once
// Writing a file so that a crash or a failed write never leaves a half-written file under its
// final name: the bytes go to "<path>.tmp" beside it, are flushed to the disk, and the temporary
// file is then renamed over the target.
#include <filesystem>
#include <string_view>

namespace engine {

// Throws std::runtime_error naming the file and the reason. On failure the previous content of
// `path` is untouched and the temporary file has been removed.
void WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// The whole file as bytes; throws std::runtime_error naming the file and the reason.
std::string ReadWholeFile(const std::filesystem::path& path);

}  // namespace engine

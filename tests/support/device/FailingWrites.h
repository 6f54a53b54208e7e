#pragma once
// A file system that fails writes, for tests of what a caller does when a save fails: while a
// FailingWrites lives, the next `count` atomic file writes of the process fail at `stage` (as an I/O
// error would, with the real clean-up). Leaving the scope disarms faults that were not used, so a
// test that wrote fewer files than it expected cannot leak faults into the next test.
#include <filesystem>
#include <set>
#include <string>

#include "engine/app/AtomicFile.h"

namespace engine::test {

class FailingWrites {
public:
    explicit FailingWrites(FileFaultStage stage, int count = 1) { FileFaults::FailNext(stage, count); }
    ~FailingWrites() { FileFaults::Clear(); }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

    // Faults not yet taken by a writer.
    int Remaining() const { return FileFaults::Pending(); }
};

inline const char* StageName(FileFaultStage stage) {
    switch (stage) {
        case FileFaultStage::Write:
            return "write";
        case FileFaultStage::Flush:
            return "flush";
        case FileFaultStage::Rename:
            return "rename";
    }
    return "?";
}

// The names directly in `folder`: comparing the listing before and after a failed write shows that
// no temporary file was left behind, whatever it would have been called.
inline std::set<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace engine::test

#pragma once
// One download slot of the hot update: fetches a manifest entry's file from the resource server,
// checks its MD5 digest, stores it in the persistent data directory and, on any failure, tries again
// after a pause, without limit. The update loop polls IsCanDownload and ByteDownloaded every frame.
//
// Ownership: held by shared pointer. Retries are root tasks that outlive the loop that started the
// first attempt; each attempt keeps its slot alive until it ends.
// The body streams to a partial file tied to the entry and is resumed with a range request after
// an interruption; it is never read past the entry's size. The whole file's digest decides.
// Main thread only; the digest and store of a large file run on a worker thread of their own.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/WebRequest.h"
#include "shell/tasks/CTask.h"
#include "shell/update/ABResInfo.h"

namespace Orn {

class ABDownLoad : public std::enable_shared_from_this<ABDownLoad> {
public:
    // Pauses before a retry, in seconds of scaled game time.
    static constexpr float DownloadRetryWait = 2.0f;
    static constexpr float SaveRetryWait = 3.0f;
    // Consecutive failures after which the player is told (download errors; download-or-digest).
    static constexpr std::int32_t DownloadErrorNotice = 5;
    static constexpr std::int32_t DigestErrorNotice = 3;
    static constexpr std::int32_t SaveErrorNotice = 1;
    // Bodies from this size on are digested and stored on a worker thread.
    static constexpr std::size_t BackgroundStoreBytes = std::size_t{1} << 20;
    // Entries from that size on are fetched with a large socket receive buffer and read buffer:
    // fewer wake-ups of the network thread per megabyte, and a window that long fast links fill.
    static constexpr std::size_t LargeFileReceiveBuffer = std::size_t{4} << 20;

    // A free slot; `rooturl` is the resource base URL ending in "/".
    static std::shared_ptr<ABDownLoad> Create(std::string rooturl);

    // One attempt for `file`; the task ends when this attempt ends (a retry runs on as its own root
    // task). A new entry (isReLoad false) starts with both failure counters at 0.
    Tasks::CTask<> DownloadAsync(std::shared_ptr<ABResFile> file, bool isReLoad);

    // Bytes of the current file so far: the part kept from an interrupted attempt (while the
    // server continues it) plus what the current or last request wrote; 0 without a request.
    std::uint64_t ByteDownloaded() const;
    // Stored, or never used: free to take the next entry.
    bool IsCanDownload() const { return isDownload || !request; }
    bool IsDownload() const { return isDownload; }
    // The body held in memory: only an error status's explanation, as files go to disk.
    const std::vector<std::uint8_t>& Data() const;

    // Partial files of interrupted downloads, one per manifest entry (name, size and digest), in
    // a folder of their own beside the platform's resource folder. Removed once an update is done.
    static std::filesystem::path PartialFolder();
    static std::filesystem::path PartialPath(const ABResFile& file);
    static void RemovePartialDownloads();

    const std::shared_ptr<ABResFile>& ABFile() const { return abFile; }
    std::int32_t DownErrorNum() const { return downErrorNum; }
    std::int32_t SaveErrorNum() const { return saveErrorNum; }
    // The URL of the current or last attempt.
    const std::string& LastUrl() const { return lastUrl; }

private:
    explicit ABDownLoad(std::string rooturl) : rootURL(std::move(rooturl)) {}
    static Tasks::CTask<> Attempt(std::shared_ptr<ABDownLoad> self, std::shared_ptr<ABResFile> file,
                                  bool isReLoad);
    static void RunRetry(const std::shared_ptr<ABDownLoad>& self, const std::shared_ptr<ABResFile>& file);

    std::unique_ptr<engine::WebRequest> request;
    bool isDownload = false;
    std::shared_ptr<ABResFile> abFile;
    std::string rootURL;
    std::string lastUrl;
    std::int32_t downErrorNum = 0;
    std::int32_t saveErrorNum = 0;
};

}  // namespace Orn

#include "shell/update/ABDownLoad.h"

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <future>

#include "engine/app/AtomicFile.h"
#include "engine/app/Device.h"
#include "engine/net/WebRequestSendOperation.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/app/WebLimits.h"
#include "shell/config/SqliteMgr.h"
#include "shell/tasks/Tasks.h"
#include "shell/update/VersionCheckMgr.h"
#include "shell/update/codec/MD5Utils.h"
#include "shell/update/codec/StoredFiles.h"
#include "shell/update/detail/CacheBuster.h"
#include "shell/update/detail/UpdateScreen.h"

namespace Orn {

using Tasks::CTask;
using Tasks::RoutineBase;

namespace {

void Notice(detail::UpdateText text, const std::string& file) {
    if (!VersionCheckMgr::I) return;
    std::string message = detail::Text(text);
    if (!file.empty()) {
        try {
            message = fmt::format(fmt::runtime(message), file);
        } catch (const fmt::format_error&) {
            // A translated row with a broken placeholder still says what happened.
        }
    }
    VersionCheckMgr::I->ShowError(message);
}

struct StoreResult {
    std::string digest;
    std::string saveError;  // empty once stored (or when the digest did not match)
    std::string writeBackError;
};

// Thread-safe: touches only its arguments and the file system. The partial file becomes the
// resource by a rename, so the final name only ever holds a complete, checked file.
StoreResult DigestAndStore(const std::filesystem::path& partial, const std::string& expected,
                           const std::filesystem::path& folder, const std::string& file, bool writeBack) {
    StoreResult result;
    try {
        result.digest = MD5Utils::MD5File(partial);
    } catch (const std::exception& e) {
        result.saveError = e.what();
        return result;
    }
    if (result.digest != expected) return result;
    // Only told when it fails: the flush before the next manifest write still covers the file.
    if (writeBack && !StartWriteBack(partial)) result.writeBackError = std::strerror(errno);
    try {
        const std::filesystem::path target = StoredFilePath(folder, file);
        if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
        engine::RenameIntoPlace(partial, target);
    } catch (const std::exception& e) {
        result.saveError = e.what();
        if (result.saveError.empty()) result.saveError = "unknown error";
    }
    return result;
}

std::uint64_t FileSize(const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

std::shared_ptr<ABDownLoad> ABDownLoad::Create(std::string rooturl) {
    return std::shared_ptr<ABDownLoad>(new ABDownLoad(std::move(rooturl)));
}

std::filesystem::path ABDownLoad::PartialFolder() {
    return engine::Device::Current().GetPersistentDataPath() / "OrnPartial";
}

std::filesystem::path ABDownLoad::PartialPath(const ABResFile& file) {
    // Named after the entry's name, size and digest: bytes of another release (or another file)
    // are never continued.
    return PartialFolder() /
           (MD5Utils::MD5Server(file.File + "|" + std::to_string(file.Size) + "|" + file.MD5, true) +
            ".part");
}

void ABDownLoad::RemovePartialDownloads() {
    std::error_code error;
    std::filesystem::remove_all(PartialFolder(), error);
}

std::uint64_t ABDownLoad::ByteDownloaded() const {
    return request ? request->GetContentBytes() : 0;
}

const std::vector<std::uint8_t>& ABDownLoad::Data() const {
    static const std::vector<std::uint8_t> none;
    return request ? request->GetData() : none;
}

CTask<> ABDownLoad::DownloadAsync(std::shared_ptr<ABResFile> file, bool isReLoad) {
    return Attempt(shared_from_this(), std::move(file), isReLoad);
}

void ABDownLoad::RunRetry(const std::shared_ptr<ABDownLoad>& self, const std::shared_ptr<ABResFile>& file) {
    Tasks::CTaskExtension::Run(Attempt(self, file, true));
}

CTask<> ABDownLoad::Attempt(std::shared_ptr<ABDownLoad> self, std::shared_ptr<ABResFile> file,
                            bool isReLoad) {
    self->abFile = file;
    self->isDownload = false;
    if (!isReLoad) {
        self->downErrorNum = 0;
        self->saveErrorNum = 0;
    }

    std::string url = self->rootURL + file->File;
    if (!Settings::IsCDN) url += "?t=" + detail::SortableLocalTime();
    self->lastUrl = url;

    // The body goes to a partial file tied to the entry. What an interrupted attempt (or an
    // earlier process) left there is continued with a range request; the last byte is always
    // fetched again, so that even a complete partial file is confirmed by the server's reply.
    const std::filesystem::path partial = PartialPath(*file);
    std::uint64_t kept = 0;
    {
        std::error_code error;
        std::filesystem::create_directories(partial.parent_path(), error);
        kept = FileSize(partial);
        if (kept > file->Size) {
            std::filesystem::remove(partial, error);
            kept = 0;
        }
        if (kept > 0 && kept == file->Size) --kept;
    }
    self->request.reset();
    self->request = LimitedRequest(url, file->Size);
    if (file->Size >= BackgroundStoreBytes) self->request->SetReceiveBuffer(LargeFileReceiveBuffer);
    engine::WebRequest* request = self->request.get();
    request->SetDownloadFile(partial, kept);
    co_await request->Send();

    std::string downError = request->GetError();
    if (downError.empty() && FileSize(partial) != file->Size) {
        // A reply that ended early without an error (the server's file is shorter than its entry):
        // the partial is kept, as after any cut connection.
        downError = "the file has " + std::to_string(FileSize(partial)) + " bytes, its entry " +
                    std::to_string(file->Size);
    }
    if (!downError.empty()) {
        CLog::Error("DownLoad Error:" + url + "  " + downError);
        using Failure = engine::WebRequest::Failure;
        const Failure failure = request->GetFailure();
        // The kept bytes cannot be continued (the server's file is shorter, it answers another
        // range, or sends more than the entry holds): the next attempt starts from byte 0.
        const bool discard = failure == Failure::RangeMismatch || failure == Failure::TooLarge ||
                             request->GetResponseCode() == 416;
        if (discard) {
            std::error_code error;
            std::filesystem::remove(partial, error);
        }
        ++self->downErrorNum;
        co_await RoutineBase::WaitForSeconds(DownloadRetryWait, false);
        RunRetry(self, file);
        if (self->downErrorNum >= DownloadErrorNotice) {
            self->downErrorNum = 0;
            Notice(detail::UpdateText::Version_Update_Error, file->File);
        }
        co_return;
    }

    // Digest, write-back and store of a large file run on a worker thread, so that the frame does not
    // wait for them. Small files are done at once: a
    // thread would cost more than the work.
    StoreResult result;
    const std::filesystem::path folder(Settings::PersistentDataPath());
    if (file->Size < BackgroundStoreBytes) {
        result = DigestAndStore(partial, file->MD5, folder, file->File, false);
    } else {
        std::future<StoreResult> job = std::async(std::launch::async, [partial, file, folder] {
            return DigestAndStore(partial, file->MD5, folder, file->File, true);
        });
        // A plain pointer in the condition: owning captures in an awaited expression's temporaries
        // are what this compiler's coroutines get wrong.
        std::future<StoreResult>* pending = &job;
        co_await RoutineBase::WaitUntil(
            [pending] { return pending->wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        result = job.get();
        if (!result.writeBackError.empty())
            CLog::Warning("Cannot write back " + partial.string() + ": " + result.writeBackError);
    }

    if (result.saveError.empty() && result.digest != file->MD5) {
        // Wrong bytes, wherever they came from: never continued.
        std::error_code error;
        std::filesystem::remove(partial, error);
        ++self->downErrorNum;
        if (self->downErrorNum >= DigestErrorNotice) {
            self->downErrorNum = 0;
            Notice(detail::UpdateText::Version_Update_MD5Error, file->File);
        }
        CLog::Error("文件MD5值错误 配置MD5:" + file->MD5 + "  实际下载MD5:" + result.digest);
        co_await RoutineBase::WaitForSeconds(DownloadRetryWait, false);
        RunRetry(self, file);
        co_return;
    }

    const std::string& saveError = result.saveError;
    if (saveError.empty()) {
        self->isDownload = true;
        if (file->File == Settings::ConfigName && SqliteMgr::I) SqliteMgr::I->ConfigHaveUpdate();
        co_return;
    }

    CLog::Error("文件保存失败！！！！" + file->File + "\n" + saveError);
    {
        // The retry downloads the file again, whole.
        std::error_code error;
        std::filesystem::remove(partial, error);
    }
    ++self->saveErrorNum;
    if (self->saveErrorNum >= SaveErrorNotice) {
        self->saveErrorNum = 0;
        Notice(detail::UpdateText::Version_Update_SaveError, {});
    }
    co_await RoutineBase::WaitForSeconds(SaveRetryWait, false);
    RunRetry(self, file);
}

}  // namespace Orn

#include "shell/update/ABDownLoad.h"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <future>

#include "engine/net/WebRequestSendOperation.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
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
};

// Thread-safe: touches only its arguments and the file system.
StoreResult DigestAndStore(std::span<const std::uint8_t> data, const std::string& expected,
                           const std::filesystem::path& folder, const std::string& file) {
    StoreResult result;
    result.digest = MD5Utils::MD5ByteFile(data);
    if (result.digest != expected) return result;
    try {
        StoreFileAtomically(StoredFilePath(folder, file), data, engine::FileDurability::Deferred);
    } catch (const std::exception& e) {
        result.saveError = e.what();
        if (result.saveError.empty()) result.saveError = "unknown error";
    }
    return result;
}

}  // namespace

std::shared_ptr<ABDownLoad> ABDownLoad::Create(std::string rooturl) {
    return std::shared_ptr<ABDownLoad>(new ABDownLoad(std::move(rooturl)));
}

std::uint64_t ABDownLoad::ByteDownloaded() const {
    if (!request || request->GetDownloadProgress() <= 0.0f) return 0;
    return request->GetDownloadedBytes();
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

    // The previous request (and its body) goes as the new one starts, so a slot holds one body.
    self->request.reset();
    self->request = engine::WebRequest::Get(url);
    engine::WebRequest* request = self->request.get();
    co_await request->Send();

    if (!request->GetError().empty()) {
        CLog::Error("DownLoad Error:" + url + "  " + request->GetError());
        ++self->downErrorNum;
        co_await RoutineBase::WaitForSeconds(DownloadRetryWait, false);
        RunRetry(self, file);
        if (self->downErrorNum >= DownloadErrorNotice) {
            self->downErrorNum = 0;
            Notice(detail::UpdateText::Version_Update_Error, file->File);
        }
        co_return;
    }

    // Digest and store of a large body run on a worker thread, so that the other slots' transfers
    // (driven by this thread's frames) do not wait for them; the body stays with the slot, which the
    // job keeps alive. Small bodies are done at once: a thread would cost more than the work.
    StoreResult result;
    const std::filesystem::path folder(Settings::PersistentDataPath());
    if (request->GetData().size() < BackgroundStoreBytes) {
        result = DigestAndStore(request->GetData(), file->MD5, folder, file->File);
    } else {
        std::future<StoreResult> job = std::async(std::launch::async, [self, file, folder] {
            return DigestAndStore(self->request->GetData(), file->MD5, folder, file->File);
        });
        // A plain pointer in the condition: owning captures in an awaited expression's temporaries
        // are what this compiler's coroutines get wrong.
        std::future<StoreResult>* pending = &job;
        co_await RoutineBase::WaitUntil(
            [pending] { return pending->wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        result = job.get();
    }

    if (result.digest != file->MD5) {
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
    ++self->saveErrorNum;
    if (self->saveErrorNum >= SaveErrorNotice) {
        self->saveErrorNum = 0;
        Notice(detail::UpdateText::Version_Update_SaveError, {});
    }
    co_await RoutineBase::WaitForSeconds(SaveRetryWait, false);
    RunRetry(self, file);
}

}  // namespace Orn

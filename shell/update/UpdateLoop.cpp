// The update download loop: drains the download queue through a few slots (five by default), starting
// a few new downloads per frame (one by default), shows amount, total and speed, and writes the
// device's manifest now and then so that an interrupted update resumes where it stopped.
//
// One pass per frame, and a pass never waits in the middle: a slot whose attempt stored its file
// earlier in the frame (completions run before the frame's tasks) is handed its next entry in the
// same pass. With many small files the start budget sets the pace, so waiting a frame per start or a
// frame per finished file would halve it or worse.
#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <vector>

#include "engine/core/Time.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/tasks/Tasks.h"
#include "shell/update/ABDownLoad.h"
#include "shell/update/VersionCheckMgr.h"
#include "shell/update/detail/UpdateScreen.h"

namespace Orn {

using detail::Text;
using detail::UpdateText;
using Tasks::CTask;
using Tasks::RoutineBase;

namespace {

std::string ProgressText(std::uint64_t done, std::uint64_t total, const std::string& speed) {
    const std::string pattern = Text(UpdateText::Version_Update);
    try {
        return fmt::format(fmt::runtime(pattern), VersionCheckMgr::getSizeString(done),
                           VersionCheckMgr::getSizeString(total), speed);
    } catch (const fmt::format_error&) {
        return pattern;
    }
}

float Fraction(std::uint64_t done, std::uint64_t total) {
    // Single precision, as the bar shows it; an update of empty files is complete from the start.
    return total == 0 ? 1.0f : static_cast<float>(done) / static_cast<float>(total);
}

}  // namespace

CTask<> VersionCheckMgr::updateABFile() {
    SetTitle(ProgressText(downSizeVer, totalSizeVer, "0K"));
    SetValue(Fraction(downSizeVer, totalSizeVer), true);

    // Read once per update: a profile (or anyone) may have set them; out-of-range values are clamped
    // here too, as the fields are public.
    const auto slotLimit = static_cast<std::size_t>(
        std::clamp(Settings::DownloadSlots, Settings::DownloadSlotsMin, Settings::DownloadSlotsMax));
    const std::int32_t startsPerFrame =
        std::clamp(Settings::DownloadStartsPerFrame, Settings::DownloadStartsPerFrameMin,
                   Settings::DownloadStartsPerFrameMax);

    std::vector<std::shared_ptr<ABDownLoad>> downList;
    const std::size_t slots = std::min(slotLimit, needUpdateList.size());
    for (std::size_t i = 0; i < slots; ++i)
        downList.push_back(ABDownLoad::Create(remoteVersion.ResURL.value_or("")));

    std::uint64_t loadCompleteSize = 0;
    std::uint64_t loadingSize = 0;
    bool isAllLoadComplate = false;
    std::int64_t downTime = 0;
    std::uint64_t secDownSize = 0;
    std::uint64_t currDownSize = 0;
    bool isFirstSce = true;
    std::int32_t saveABFileTime = 0;
    std::int32_t newDownloadSuccFile = 0;
    double swStart = engine::Time::GetRealtimeSinceStartup();

    while (!isAllLoadComplate) {
        loadingSize = 0;
        std::int32_t started = 0;
        for (std::size_t i = downList.size(); i-- > 0;) {
            const std::shared_ptr<ABDownLoad> slot = downList[i];
            // Busy, or free while this frame's starts are spent: a free slot is taken up (and its
            // stored file counted) by a later pass; until then its bytes still show as received.
            if (!slot->IsCanDownload() || (!needUpdateList.empty() && started >= startsPerFrame)) {
                loadingSize += slot->ByteDownloaded();
                continue;
            }
            if (slot->IsDownload()) {
                ++newDownloadSuccFile;
                unfinished.erase(slot->ABFile().get());
            }
            loadCompleteSize += slot->ByteDownloaded();
            if (needUpdateList.empty()) {
                downList.erase(downList.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            std::shared_ptr<ABResFile> entry = needUpdateList.front();
            needUpdateList.pop_front();
            Tasks::CTaskExtension::Run(slot->DownloadAsync(std::move(entry), false));
            ++started;
        }

        const std::uint64_t size = loadCompleteSize + loadingSize + downSizeVer;
        const double now = engine::Time::GetRealtimeSinceStartup();
        downTime += static_cast<std::int64_t>((now - swStart) * 1000.0);
        swStart = now;
        if (isFirstSce) currDownSize = size;
        if (downTime > 1000) {
            downTime -= 1000;
            currDownSize = std::max(size, secDownSize) - secDownSize;
            secDownSize = size;
            isFirstSce = false;
            ++saveABFileTime;
            if (saveABFileTime >= 2 && newDownloadSuccFile >= 1 && !downList.empty()) {
                try {
                    saveABFileInfo(false);
                } catch (const std::exception& e) {
                    // Only a resume aid: the downloads go on, and the final write has its own dialog.
                    CLog::Error(std::string("Cannot write the intermediate manifest: ") + e.what());
                }
                saveABFileTime = 0;
                newDownloadSuccFile = 0;
            }
        }
        SetInfo(ProgressText(size, totalSizeVer, getSizeString(currDownSize)), Fraction(size, totalSizeVer));
        co_await RoutineBase::WaitForNextFrame();

        if (downList.empty()) {
            isAllLoadComplate = true;
            co_await saveFinalManifest();
        }
    }
}

}  // namespace Orn

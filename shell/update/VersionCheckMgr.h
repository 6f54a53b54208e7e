#pragma once
// The hot update's manager: at every start it asks the version server whether this application may
// run and which resource version is current, makes the device's resource files match the server's
// manifest (downloads through up to five slots), records where every resource file lives for the
// bundle loader, and starts the configuration database, all behind the update screen.
//
// Every failure on the way ends in a dialog whose confirm retries the failed stage, or quits; the
// screen is never left waiting without a way on. Main thread only.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "engine/core/Object.h"
#include "shell/tasks/BaseMgr.h"
#include "shell/tasks/CTask.h"
#include "shell/update/ABResInfo.h"
#include "shell/update/VersionInfo.h"

namespace engine {
class ObjectDocument;
class SceneObject;
}  // namespace engine

namespace Orn {

class VersionCheckUI;
class VersionCheckMgr;

namespace detail {
void OpenScreen(VersionCheckMgr& mgr);
Tasks::CTask<> FadeOutScreen(VersionCheckMgr& mgr);
void DestroyScreen(VersionCheckMgr& mgr);
}  // namespace detail

// What the comparison of a remote manifest with the device's one decided.
struct ManifestComparison {
    std::deque<std::shared_ptr<ABResFile>> queue;  // to download, in manifest order
    std::uint64_t totalSize = 0;                   // bytes that make up this update
    std::uint64_t doneSize = 0;                    // bytes already on the device for it
};

class VersionCheckMgr : public BaseMgr<VersionCheckMgr> {
public:
    // The template of the update screen among the built-in resources.
    static constexpr std::string_view ScreenTemplate = "VersionCheck/VersionCheckUI";

    // Hands the configuration database the streaming flag of the current manager.
    VersionCheckMgr();

    // The whole check; the boot awaits it. Ends once the configuration database is open; after a
    // failed configuration start it never ends (the player can only quit).
    Tasks::CTask<> Check();
    // Removes the update screen (the hot-fix code calls it).
    Tasks::CTask<> Close();
    // Whether the version server forces a resource version newer than ResVersion. The reply may be
    // one record or an array of records.
    Tasks::CTask<bool> CheckRemoteUpdate();
    void Dispose() override;

    // The version request URL, from the settings; logged as "Version:" + URL.
    std::string GetVersionUrl() const;
    // Writes the remote manifest as the device's manifest (persistent data directory, atomic
    // replace). With isAllUpdate false the header version is 0, so an interrupted update is
    // retried from the server at the next start, and entries still waiting for their download are
    // written as not fetched (no digest, version 0) so that the next start fetches them again.
    // Raises an error when there is no remote manifest.
    void saveABFileInfo(bool isAllUpdate) const;
    // The manifest name of the hot-fix package's bundle, and whether `manifest` lists it.
    static std::string HotFixEntryName();
    static bool CarriesHotFixCode(const ABResInfo& manifest);
    // "12.34M" above one MiB, else "5.67K".
    static std::string getSizeString(std::uint64_t size);

    // Compares the remote manifest with the device's effective one, entry by entry, and changes the
    // remote entries in place. `persistentFolder` is where downloaded files live. A file that a row
    // would queue but which already lies in the persistent folder with the server's size and digest
    // (it finished after the last intermediate manifest was written) counts as done instead.
    static ManifestComparison CompareManifests(ABResInfo& remote, const ABResInfo* local,
                                               const std::filesystem::path& persistentFolder);
    // Why `manifest` cannot be used for downloads into `persistentFolder` (an entry that would
    // overwrite the shell's own files), or empty.
    static std::string ManifestProblem(const ABResInfo& manifest,
                                       const std::filesystem::path& persistentFolder);

    // Marks a stored resource as damaged (its bundle failed to load, its digest is wrong): the file
    // is removed and the device's manifest is marked as interrupted, so the next start's comparison
    // fetches it again. Does nothing for names the device's manifest does not list as downloaded.
    static void RepairAtNextStart(const std::string& file);

    // Update screen operations; each does nothing while no screen is shown.
    void SetTitle(const std::string& title);
    void SetValue(float val, bool immediately);
    void SetVersion(int resVersion);
    void SetInfo(const std::string& title, float val);
    void ShowError(const std::string& error);

    // The last dialog the flow asked the screen for (also when no screen is shown): its texts and
    // actions. For diagnostics and for tests that answer dialogs without a screen.
    struct DialogRequest {
        std::string content;
        std::string title;
        bool isAlert = true;
        std::function<void()> confirm;
        std::function<void()> cancel;
    };
    std::optional<DialogRequest> lastDialog;
    int dialogCount = 0;

    // A boot stage after the check failed with `error`: a dialog with that text whose only button
    // quits, so the screen never waits without a word.
    void ShowStageFailure(const std::string& error);

    std::int32_t ResVersion = 0;
    VersionInfo remoteVersion;
    std::shared_ptr<ABResInfo> remoteABRes;
    std::shared_ptr<ABResInfo> streamingABRes;
    std::shared_ptr<ABResInfo> persistentABRes;
    std::deque<std::shared_ptr<ABResFile>> needUpdateList;
    std::uint64_t totalSizeVer = 0;
    std::uint64_t downSizeVer = 0;
    bool IsUseStreamingConfig = false;
    engine::Handle<VersionCheckUI> checkUI;
    bool isUpdateCheckComplete = false;
    // The screen's template as loaded, kept until Dispose.
    std::shared_ptr<const engine::ObjectDocument> obj;

private:
    Tasks::CTask<> ValidationVersion();
    Tasks::CTask<> loadStreamingABFiles();
    Tasks::CTask<> loadPersistentABFiles();
    Tasks::CTask<> loadRemoteABFiles();
    Tasks::CTask<> updateABFile();
    Tasks::CTask<> saveFinalManifest();
    void SetComplate(std::shared_ptr<ABResInfo> abRes);
    void StartDownloads();
    void CheckSpaceThenDownload();

    void RetryDialog(const std::string& content, std::function<void()> retry);
    // Something the server sent was refused: confirm retries, cancel quits.
    void RefusedDialog(const std::string& content, std::function<void()> retry);
    void OpenWaitingDialog();
    void Dialog(std::function<void()> confirm, std::function<void()> cancel, const std::string& content,
                const std::string& title, bool isAlert);
    // Whether every downloaded file the manifest lists is present on disk.
    bool StoredFilesPresent(const ABResInfo& manifest) const;

    // Entries of the remote manifest whose download has not finished yet.
    std::unordered_set<const ABResFile*> unfinished;
    // Flow dialogs waiting for the notice that is open to close, in order.
    std::deque<DialogRequest> waitingDialogs;
    engine::Handle<engine::SceneObject> screenObject;

    friend void detail::OpenScreen(VersionCheckMgr&);
    friend Tasks::CTask<> detail::FadeOutScreen(VersionCheckMgr&);
    friend void detail::DestroyScreen(VersionCheckMgr&);
};

}  // namespace Orn

/*
 * Runs the resource check at boot and decides which manifest the game starts on. Check opens the
 * screen, starts ValidationVersion and waits for isUpdateCheckComplete, which SetComplate raises.
 * In between, the server's version reply is compared with the package's and the device's
 * manifests; if neither will do, the signed remote manifest is fetched, compared entry by entry,
 * and the differing files are queued for updateABFile. A failing step ends its coroutine and
 * leaves a dialog whose button starts that step again, so the flag stays down until some path
 * succeeds.
 */
#include "shell/update/VersionCheckMgr.h"
#include "shell/app/BootPhases.h"
#include "shell/update/AppVersion.h"
#include "shell/update/BootGuard.h"

#include <fmt/format.h>

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/app/Device.h"
#include "engine/app/Resources.h"
#include "engine/bundle/BundleName.h"
#include "engine/core/WholeFile.h"
#include "engine/net/WebRequest.h"
#include "engine/net/WebRequestSendOperation.h"
#include "shell/app/CLog.h"
#include "shell/app/Settings.h"
#include "shell/app/WebLimits.h"
#include "shell/assets/AssetBundleManager.h"
#include "shell/config/SqliteMgr.h"
#include "shell/tasks/Tasks.h"
#include "shell/update/ABDownLoad.h"
#include "shell/update/ManifestFile.h"
#include "shell/update/ManifestSizeText.h"
#include "shell/update/codec/MD5Utils.h"
#include "shell/update/codec/ManifestSignature.h"
#include "shell/update/codec/StoredFiles.h"
#include "shell/update/detail/CacheBuster.h"
#include "shell/update/detail/UpdateScreen.h"
#include "shell/util/Utils.h"

namespace Orn {

using detail::Text;
using detail::UpdateText;
using Tasks::CTask;
using Tasks::CTaskExtension;
using Tasks::RoutineBase;

namespace {

// Formats a table text with its "{0}".. arguments; a translated row with a broken placeholder is
// shown as it is rather than failing the update.
template <class... Args>
std::string FormatText(UpdateText id, const Args&... args) {
    const std::string pattern = Text(id);
    try {
        // The pattern is known only at run time, so fmt cannot check it against the arguments
        // while compiling; a mismatch arrives here as format_error.
        return fmt::format(fmt::runtime(pattern), args...);
    } catch (const fmt::format_error&) {
        return pattern;
    }
}

// A plain function, so that SqliteMgr can ask at any time; with no manager alive the answer is
// false.
bool CurrentManagerUsesStreamingConfig() {
    return VersionCheckMgr::I && VersionCheckMgr::I->IsUseStreamingConfig;
}

std::string ManifestUrl(const std::string& base) {
    // Nothing is put between the two parts, so `base` has to bring its own trailing slash.
    return base + std::string(Settings::ABFiles);
}

// The line of `text` (1-based) that holds the entry for `file`, or 0.
std::size_t EntryLine(std::string_view text, std::string_view file) {
    std::size_t line = 1;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view row = text.substr(start, end - start);
        if (line > 1 && row.size() > file.size() && row.starts_with(file) && row[file.size()] == '|')
            return line;
        start = end + 1;
        ++line;
    }
    return 0;
}

}  // namespace

VersionCheckMgr::VersionCheckMgr() {
    SqliteMgr::SetStreamingConfigSource(&CurrentManagerUsesStreamingConfig);
}

std::string VersionCheckMgr::GetVersionUrl() const {
    const std::string server = Settings::HTTPServerURL.value_or("");
    const std::string platform = Settings::PlatformName();
    std::string url;
    // The simulated server is a plain file host, so the platform goes into the file name instead
    // of a query.
    if (Settings::IsSimulationWebServer) {
        url = server + "Version_" + platform + ".txt";
    } else {
        url = server + "Version?v=" + engine::Device::Current().GetProfile().appVersion + "&pf=" + platform +
              "&ch=" + Settings::Channel;
        // The changing time keeps a cache on the way from answering with an old reply. With IsCDN
        // the address stays the same from call to call.
        if (!Settings::IsCDN) url += "&t=" + detail::SortableLocalTime();
    }
    CLog::Log("Version:" + url);
    return url;
}

// Writes remoteABRes as the device's manifest, so it may be called only after loadRemoteABFiles
// has set it. With isAllUpdate the header carries the real version; otherwise it is 0 and entries
// still in `unfinished` are written as not fetched. Throws on failure, and both callers catch.
void VersionCheckMgr::saveABFileInfo(bool isAllUpdate) const {
    if (!remoteABRes) throw std::logic_error("saveABFileInfo: no remote manifest has been read");
    const std::filesystem::path folder(Settings::PersistentDataPath());
    // A first start with nothing downloaded yet has no folder to write into.
    std::filesystem::create_directories(folder);
    // Downloads are stored without a flush each; the manifest may vouch only for files on the disk.
    SyncFileSystem(folder);
    if (isAllUpdate || unfinished.empty()) {
        SaveManifest(folder / std::string(Settings::ABFiles), *remoteABRes, isAllUpdate);
        return;
    }
    // Entries still downloading carry the server's digest and version already; written so, the next
    // start would take any older file of that name for the new one. As "not fetched" they are
    // compared again, and one that finished after this write is then found by its digest on disk.
    ABResInfo snapshot;
    snapshot.Version = remoteABRes->Version;
    snapshot.VersionData = remoteABRes->VersionData;
    snapshot.dicFileInfo.reserve(remoteABRes->dicFileInfo.size());
    for (const auto& entry : remoteABRes->dicFileInfo) {
        // `unfinished` holds the addresses of remoteABRes's own entries, so the test is by
        // identity and not by name. Replacing an entry object in that manifest would break it.
        if (!unfinished.contains(entry.get())) {
            snapshot.dicFileInfo.Add(entry);
            continue;
        }
        // A copy is changed, not the entry itself: the download in progress and the final manifest
        // still need the real digest and version.
        auto pending = std::make_shared<ABResFile>(*entry);
        pending->MD5.clear();
        pending->isStreaming = false;
        pending->Version = 0;
        snapshot.dicFileInfo.Add(std::move(pending));
    }
    SaveManifest(folder / std::string(Settings::ABFiles), snapshot, false);
}

std::string VersionCheckMgr::HotFixEntryName() {
    // As the packer names the bundle.
    return engine::NormaliseBundleName(std::string(Settings::HoxFixBundleDir) +
                                       std::string(Settings::HotFixName));
}

bool VersionCheckMgr::CarriesHotFixCode(const ABResInfo& manifest) {
    return manifest.dicFileInfo.Find(HotFixEntryName()) != nullptr;
}

std::string VersionCheckMgr::getSizeString(std::uint64_t size) {
    return ManifestSizeString(size);
}

// Sorts the remote entries into kept, already done and to be fetched, and writes into each where
// its file lies and which version it came with. With V = 7, a local entry of version 5 with
// another digest is queued and becomes 7; one with the same digest whose file is in place stays 5
// and counts in neither sum; one already at 7 counts as done. The sums therefore cover this update
// alone, not the whole resource set.
ManifestComparison VersionCheckMgr::CompareManifests(ABResInfo& remote, const ABResInfo* local,
                                                     const std::filesystem::path& persistentFolder) {
    ManifestComparison result;
    const std::int32_t V = remote.Version;
    for (const auto& entry : remote.dicFileInfo) {
        ABResFile& e = *entry;
        const ABResFile* l = local ? local->dicFileInfo.Find(e.File) : nullptr;
        // The overload with an error code does not throw; a path that cannot be examined counts as
        // missing.
        const auto onDisk = [&] {
            std::error_code error;
            return std::filesystem::is_regular_file(persistentFolder / std::filesystem::path(e.File), error);
        };
        bool queue = false;
        if (!local) {
            e.Version = V;
            queue = true;
        } else if (!l || (l->MD5 != e.MD5 && l->Version < V) || (!l->isStreaming && !onDisk())) {
            e.isStreaming = false;
            e.Version = V;
            queue = true;
        } else if (l->Version == V) {
            // Kept from the local entry: a shipped file must stay located in the package.
            e.isStreaming = l->isStreaming;
            e.Version = l->Version;
            // Counted in both sums, so after an interruption the progress bar goes on from where
            // it stood.
            result.totalSize += e.Size;
            result.doneSize += e.Size;
            continue;
        } else {
            e.isStreaming = l->isStreaming;
            e.Version = l->Version;
            continue;
        }

        if (queue) {
            // Already fetched by an interrupted run: the same bytes are on disk.
            std::error_code error;
            const auto path = persistentFolder / std::filesystem::path(e.File);
            const auto size = std::filesystem::file_size(path, error);
            // The size is compared first, so a file of another length is not hashed. Equal size
            // alone proves nothing; the digest decides.
            if (!error && size == e.Size) {
                std::string digest;
                try {
                    digest = MD5Utils::MD5File(path);
                } catch (const std::exception&) {
                }
                if (digest == e.MD5) {
                    e.isStreaming = false;
                    e.Version = V;
                    result.totalSize += e.Size;
                    result.doneSize += e.Size;
                    continue;
                }
            }
            // The entry already carries version V although its file is still to come. That is why
            // the caller lists queued entries in `unfinished` and saveABFileInfo masks them.
            result.queue.push_back(entry);
            result.totalSize += e.Size;
        }
    }
    return result;
}

// Stops at the first entry whose name cannot be stored below the folder and returns a text naming
// it; an empty text means that no entry was objected to.
std::string VersionCheckMgr::ManifestProblem(const ABResInfo& manifest,
                                             const std::filesystem::path& persistentFolder) {
    for (const auto& entry : manifest.dicFileInfo) {
        const std::string_view problem = StoredFileProblem(persistentFolder, entry->File);
        if (!problem.empty()) return "entry \"" + entry->File + "\": " + std::string(problem);
    }
    return {};
}

// Checks that the files exist, not their size or digest, which keeps a normal start quick. Entries
// located in the package are skipped. One missing file is enough to send the start through the
// full comparison.
bool VersionCheckMgr::StoredFilesPresent(const ABResInfo& manifest) const {
    const std::filesystem::path folder(Settings::PersistentDataPath());
    for (const auto& entry : manifest.dicFileInfo) {
        if (entry->isStreaming) continue;
        std::error_code error;
        if (!std::filesystem::is_regular_file(folder / std::filesystem::path(entry->File), error)) {
            CLog::Warning("Stored resource missing, comparing with the server: " + entry->File);
            return false;
        }
    }
    return true;
}

// Marks one stored file as not fetched. The manifest is saved with header version 0, so the next
// start compares again, finds the cleared digest different from the server's and queues the file.
// Without a stored manifest, for an unknown name or for a file inside the package there is nothing
// to mark.
void VersionCheckMgr::RepairAtNextStart(const std::string& file) {
    const std::filesystem::path folder(Settings::PersistentDataPath());
    const auto manifestFile = folder / std::string(Settings::ABFiles);
    std::error_code error;
    if (!std::filesystem::exists(manifestFile, error)) return;
    try {
        ABResInfo stored(engine::ReadWholeFile(manifestFile), false);
        ABResFile* entry = stored.dicFileInfo.Find(file);
        if (!entry || entry->isStreaming) return;
        entry->MD5.clear();
        entry->Version = 0;
        // The manifest first: with it marked, a crash before the removal still repairs.
        SaveManifest(manifestFile, stored, false);
        std::filesystem::remove(StoredFilePath(folder, file), error);
        CLog::Warning("Damaged resource will be fetched again at the next start: " + file);
    } catch (const std::exception& e) {
        CLog::Error("Cannot mark damaged resource " + file + ": " + e.what());
    }
}

void VersionCheckMgr::Dialog(std::function<void()> confirm, std::function<void()> cancel,
                             const std::string& content, const std::string& title, bool isAlert) {
    ++dialogCount;
    DialogRequest request{content, title, isAlert, std::move(confirm), std::move(cancel)};
    // Copied before the request is moved into the queue, as nothing may be read from it after
    // that.
    lastDialog = request;
    // These dialogs are the flow's only way on: behind a notice that is open (or closing) they wait
    // their turn instead of being dropped by the screen, and open in order as it closes.
    waitingDialogs.push_back(std::move(request));
    // The hook is set before the first attempt to open. If a notice is showing, the attempt below
    // does nothing and the hook opens this request later; if none is showing, it opens at once.
    detail::WhenDialogCloses(*this, [this] { OpenWaitingDialog(); });
    OpenWaitingDialog();
}

void VersionCheckMgr::OpenWaitingDialog() {
    // Opens at most one request per call. The next one waits until this dialog has closed and the
    // hook calls here again, so requests appear in the order they were made.
    if (waitingDialogs.empty() || detail::DialogBusy(*this)) return;
    DialogRequest next = std::move(waitingDialogs.front());
    waitingDialogs.pop_front();
    detail::OpenDialog(*this, std::move(next.confirm), std::move(next.cancel), next.content, next.title,
                       next.isAlert);
}

// For failures that may pass, such as a request that got no answer: there is no cancel action, so
// confirming and trying again is the one way on.
void VersionCheckMgr::RetryDialog(const std::string& content, std::function<void()> retry) {
    Dialog(std::move(retry), nullptr, content, Text(UpdateText::ErrorTitle), true);
}

// For replies that were received but must not be used. Asking again at once may well bring the
// same reply, so the player can also quit.
void VersionCheckMgr::RefusedDialog(const std::string& content, std::function<void()> retry) {
    Dialog(
        std::move(retry), [] { Utils::ApplicationQuit(); }, content, Text(UpdateText::ErrorTitle), false);
}

void VersionCheckMgr::ShowStageFailure(const std::string& error) {
    CLog::Error("Boot stage failed: " + error);
    Dialog([] { Utils::ApplicationQuit(); }, nullptr, FormatText(UpdateText::Boot_Stage_Error, error),
           Text(UpdateText::ErrorTitle), true);
}

CTask<> VersionCheckMgr::Check() {
    {
        BootPhaseScope phase(BootPhase::UpdateScreen);
        detail::OpenScreen(*this);
    }
    co_await RoutineBase::WaitForNextFrame();

    SetVersion(0);
    SetTitle(Text(UpdateText::CheckResInfo));
    // Started on its own and not awaited: after a failure the coroutine ends and a dialog button
    // starts a new one, so its end does not mean that the check is done. The flag does.
    CTaskExtension::Run(ValidationVersion());
    co_await RoutineBase::WaitUntil([this] { return isUpdateCheckComplete; });

    // The waits give the screen a frame to show each state before the next step changes it.
    co_await RoutineBase::WaitForNextFrame();
    SetValue(0, true);
    co_await RoutineBase::WaitForNextFrame();

    SetTitle(Text(UpdateText::ConfigInit));
    SetValue(0.5f, false);
    // An empty text means success. A missing database manager is turned into a failure text too,
    // so both cases end in the dialog below.
    std::string failure;
    if (SqliteMgr::I) {
        BootPhaseScope phase(BootPhase::ConfigDatabase);
        failure = co_await SqliteMgr::I->Initialize();
    } else {
        failure = Text(UpdateText::ConfigInit_Error);
        CLog::Error("No configuration database manager");
    }
    if (failure.empty()) {
        SetTitle(Text(UpdateText::InitRes));
        SetValue(0.8f, false);
        co_await RoutineBase::WaitForNextFrame();
        co_return;
    }

    Dialog([] { Utils::ApplicationQuit(); }, nullptr, failure, "", true);
    while (true) co_await RoutineBase::WaitForNextFrame();
}

// Asks the version server, copies the reply into Settings and then picks the manifest. Each
// refusal logs its reason, opens a dialog and returns without raising isUpdateCheckComplete, so
// Check keeps waiting.
CTask<> VersionCheckMgr::ValidationVersion() {
    if (!Settings::IsVersionCheck) {
        // With the check switched off a default record takes the reply's place, and the manifest
        // stage below still runs against it.
        remoteVersion = VersionInfo{};
        CLog::Error("Not open Version Check!");
    } else {
        BootPhaseScope phase(BootPhase::VersionRequest);
        const std::string url = GetVersionUrl();
        // A retry begins again with a new address and a new request; nothing of the failed attempt
        // is carried over.
        const auto retry = [this] { CTaskExtension::Run(ValidationVersion()); };
        if (!IsWebUrl(url)) {
            CLog::Error("Version server address refused: \"" + url + "\" is not an http or https address");
            RefusedDialog(Text(UpdateText::Version_Info_Invalid), retry);
            co_return;
        }
        engine::WebRequest request(url);
        ApplyWebLimits(request, Settings::VersionReplyMaxBytes);
        co_await request.Send();
        if (!request.GetError().empty()) {
            CLog::Error("URL Error[" + url + "]:" + request.GetError() + " ");
            RetryDialog(Text(UpdateText::Request_Version_Error), retry);
            co_return;
        }
        std::optional<VersionInfo> record;
        try {
            record = VersionInfo::FromJson(request.GetText());
        } catch (const std::exception& e) {
            CLog::Error("Version reply of " + url + " unreadable: " + e.what());
            RetryDialog(Text(UpdateText::Request_Version_Error), retry);
            co_return;
        }
        if (!record) {
            RetryDialog(Text(UpdateText::Version_Platform_Error), retry);
            co_return;
        }
        if (!record->ResURL || record->ResURL->empty()) {
            CLog::Error("Version reply of " + url + " has no ResURL");
            RetryDialog(Text(UpdateText::Request_Version_Error), retry);
            co_return;
        }
        if (!IsWebUrl(*record->ResURL)) {
            // Resource addresses are built on ResURL: a file: URL would make the client take local
            // files for the server's.
            CLog::Error("Version reply of " + url + " refused: ResURL \"" + *record->ResURL +
                        "\" is not an http or https address");
            RefusedDialog(Text(UpdateText::Version_Info_Invalid), retry);
            co_return;
        }
        // Assigned only after the checks above have passed, so a refused reply leaves
        // remoteVersion and Settings as they were.
        remoteVersion = std::move(*record);
        remoteVersion.NormaliseResURL();
        Settings::ApkState = remoteVersion.ApkState;
        Settings::IsForcedUpdate = remoteVersion.IsForcedUpdate;
        Settings::ServState = remoteVersion.ServState;
        Settings::LoginUrl = remoteVersion.LoginUrl;
        // Ended by hand, as the scope reaches further than the request and the time spent on the
        // test below does not belong to it.
        phase.Leave();

        // Dotted versions compare part by part as numbers: 1.2.0 is below 1.10.0.
        const std::string& appVersion = engine::Device::Current().GetProfile().appVersion;
        // An app version that is too low stops the boot only when the update is forced; otherwise
        // the game goes on with its resources. The dialog offers no way back into the check: its
        // button opens the download address, if there is one, and quits.
        if (remoteVersion.AppVersion && CompareAppVersions(appVersion, *remoteVersion.AppVersion) < 0 &&
            Settings::IsForcedUpdate) {
            const std::string download = remoteVersion.AppDownloadURL.value_or("");
            Dialog(
                [download] {
                    if (!download.empty()) engine::Device::Current().OpenURL(download);
                    Utils::ApplicationQuit();
                },
                nullptr, Text(UpdateText::Version_Low), Text(UpdateText::ErrorTitle), true);
            co_return;
        }
    }

    BootPhaseScope manifestsPhase(BootPhase::Manifests);
    // With version 12 marked bad, an offer of 12 or less comes in here, while 13 goes on to the
    // normal path.
    if (BootGuard::Refuses(remoteVersion.ResVersion)) {
        // The release the server offers kept every start from getting through the hot-fix code's
        // Start; the package's own resources are the ones known to start, if they carry hot-fix
        // code at all. Without it they cannot start either, and the release is kept.
        co_await loadStreamingABFiles();
        if (streamingABRes && !CarriesHotFixCode(*streamingABRes)) {
            CLog::Error("[BootGuard] resource version " + std::to_string(remoteVersion.ResVersion) +
                        " is kept: the package's own resources carry no hot-fix code (" + HotFixEntryName() +
                        ") and cannot start either");
        } else if (streamingABRes) {
            CLog::Error("[BootGuard] resource version " + std::to_string(remoteVersion.ResVersion) +
                        " is set aside: using the package's resources (version " +
                        std::to_string(streamingABRes->Version) + ")");
            // The package's manifest takes the place of the device's, so whatever the stored
            // manifest says is not used in this run. Two branches fall through to the normal path:
            // a package without hot-fix code and one without a manifest.
            persistentABRes = streamingABRes;
            SetVersion(streamingABRes->Version);
            SetComplate(streamingABRes);
            co_return;
        } else
            CLog::Error(
                "[BootGuard] the package has no manifest to fall back on; taking the server's resources");
    }
    co_await loadPersistentABFiles();
    if (persistentABRes) {
        SetVersion(persistentABRes->Version);
        // Both conditions are needed. A stored version 12 against the server's 12 is enough only
        // if its files are still there; if one is gone, the remote comparison fetches it again.
        if (persistentABRes->Version >= remoteVersion.ResVersion && StoredFilesPresent(*persistentABRes)) {
            SetComplate(persistentABRes);
            co_return;
        }
    }
    // Run on its own for the same reason as this coroutine: its retry button starts it again
    // without repeating the version request.
    CTaskExtension::Run(loadRemoteABFiles());
}

// Leaves its result in streamingABRes. A failed request is logged and opens no dialog, since
// callers can go on without the package's manifest and test the pointer.
CTask<> VersionCheckMgr::loadStreamingABFiles() {
    const std::string url = ManifestUrl(Settings::StreamingAssetsURL());
    engine::WebRequest request(url);
    request.SetMaxBytes(Settings::ManifestMaxBytes);
    co_await request.Send();
    if (!request.GetError().empty()) {
        CLog::Error("Load StreamingAssets[" + url + "] Error:" + request.GetError());
        co_return;
    }
    try {
        streamingABRes = std::make_shared<ABResInfo>(request.GetText(), true);
    } catch (const std::exception& e) {
        // The package's own manifest cannot change by retrying; without it every file is compared
        // as not shipped, and the server supplies them.
        CLog::Error("Load StreamingAssets[" + url + "] unreadable: " + e.what());
        streamingABRes.reset();
    }
}

// Chooses the manifest that describes what the device has now: the package's or the stored one,
// whichever is newer. persistentABRes can end up sharing streamingABRes's object, or empty when
// neither could be read.
CTask<> VersionCheckMgr::loadPersistentABFiles() {
    co_await loadStreamingABFiles();
    // A package at least as new as the server's version needs no download, so the stored manifest
    // is not even read.
    if (streamingABRes && streamingABRes->Version >= remoteVersion.ResVersion) {
        persistentABRes = streamingABRes;
        CLog::Sys("Use StreamingAssets");
        co_return;
    }
    const std::string url = ManifestUrl(Settings::PersistentDataURL());
    engine::WebRequest request(url);
    request.SetMaxBytes(Settings::ManifestMaxBytes);
    co_await request.Send();
    // An ordinary case: before the first update there is no stored manifest, so no error is
    // logged.
    if (!request.GetError().empty()) {
        persistentABRes = streamingABRes;
        co_return;
    }
    std::shared_ptr<ABResInfo> stored;
    try {
        stored = std::make_shared<ABResInfo>(request.GetText(), false);
    } catch (const std::exception& e) {
        // Only the shell writes this file, atomically; if it is damaged anyway, the comparison
        // without it still recognises every correct file on disk by its digest.
        CLog::Error("Stored manifest " + url + " unreadable: " + e.what());
        persistentABRes = streamingABRes;
        co_return;
    }
    // At equal versions the stored manifest wins. One saved in the middle of an update has version
    // 0 and so loses to a package of version 5; the files it had fetched are still found on disk
    // by digest in CompareManifests.
    persistentABRes = (streamingABRes && stored->Version < streamingABRes->Version) ? streamingABRes : stored;
}

// Fetches the server's manifest and its signature, checks both, and turns the comparison into the
// download queue and its sums. The members are filled only after every check has passed, so a
// retry starts from clean ground.
CTask<> VersionCheckMgr::loadRemoteABFiles() {
    const std::string url = ManifestUrl(remoteVersion.ResURL.value_or(""));
    engine::WebRequest request(url);
    ApplyWebLimits(request, Settings::ManifestMaxBytes);
    co_await request.Send();
    const auto retry = [this] { CTaskExtension::Run(loadRemoteABFiles()); };
    if (!request.GetError().empty()) {
        CLog::Error("URL Error[" + url + "]:" + request.GetError() + " ");
        isUpdateCheckComplete = false;
        RetryDialog(Text(UpdateText::Request_Version_Error), retry);
        co_return;
    }
    // The signature beside the manifest: nothing of the manifest is used before it is verified.
    const std::string signatureUrl = url + std::string(kManifestSignatureSuffix);
    engine::WebRequest signatureRequest(signatureUrl);
    ApplyWebLimits(signatureRequest, Settings::VersionReplyMaxBytes);
    co_await signatureRequest.Send();
    std::shared_ptr<ABResInfo> remote;
    const std::filesystem::path folder(Settings::PersistentDataPath());
    try {
        if (!signatureRequest.GetError().empty())
            throw ManifestSignatureError("its signature " + signatureUrl +
                                         " cannot be fetched: " + signatureRequest.GetError());
        const std::string text = request.GetText();
        // The very text that was verified is the one parsed on the next line; fetching it again in
        // between would make the check worthless.
        VerifyManifestSignature(text, signatureRequest.GetText(), ManifestPublicKey());
        remote = std::make_shared<ABResInfo>(text, false);
        // A validly signed manifest of another release (an old one served again) is refused too.
        if (remote->Version != remoteVersion.ResVersion)
            throw ManifestSignatureError("it is the manifest of resource version " +
                                         std::to_string(remote->Version) + ", not of the server's version " +
                                         std::to_string(remoteVersion.ResVersion));
        // Names are checked before CompareManifests joins them to the device folder, so a bad one
        // is refused before a path is built from it. The error gives the entry's line in the text.
        for (const auto& entry : remote->dicFileInfo) {
            const std::string_view problem = StoredFileProblem(folder, entry->File);
            if (problem.empty()) continue;
            throw ManifestError(EntryLine(text, entry->File),
                                std::string(problem) + ": \"" + entry->File + "\"");
        }
    } catch (const std::exception& e) {
        // Retrying at once gets the same list; the player may retry later or quit. A refused
        // signature or version takes this path too.
        CLog::Error("Remote manifest " + url + " refused: " + e.what());
        isUpdateCheckComplete = false;
        RefusedDialog(Text(UpdateText::Manifest_Invalid), retry);
        co_return;
    }

    remoteABRes = remote;
    needUpdateList.clear();
    totalSizeVer = 0;
    // persistentABRes may be empty; then each entry is queued unless its bytes are already on
    // disk.
    ManifestComparison comparison = CompareManifests(*remoteABRes, persistentABRes.get(), folder);
    needUpdateList = std::move(comparison.queue);
    totalSizeVer = comparison.totalSize;
    downSizeVer += comparison.doneSize;
    unfinished.clear();
    // Taken right after the comparison, while the queue still holds every entry to fetch. The
    // download loop removes an address once its file is stored, and what remains is what an
    // intermediate manifest must not vouch for.
    for (const auto& entry : needUpdateList) unfinished.insert(entry.get());

    if (!needUpdateList.empty()) {
        CLog::Error("需要更新资源数：" + std::to_string(needUpdateList.size()));
        CheckSpaceThenDownload();
        co_return;
    }
    // An example is a run that was killed after its last download but before the final manifest:
    // the queue is empty, the bytes count as done and the local version is still the older one.
    if (comparison.doneSize > 0 && (!persistentABRes || persistentABRes->Version < remoteABRes->Version)) {
        // Everything of this version is on disk already (an interrupted run fetched the rest): the
        // update is complete, so it is recorded as such instead of being compared at every start.
        co_await saveFinalManifest();
        co_return;
    }
    SetComplate(persistentABRes ? persistentABRes : remoteABRes);
}

void VersionCheckMgr::CheckSpaceThenDownload() {
    // The sizes are unsigned, so the comparison keeps a larger done size from wrapping round. With
    // 100 MiB in total and 40 MiB done, 60 MiB must be free.
    const std::uint64_t remaining = totalSizeVer > downSizeVer ? totalSizeVer - downSizeVer : 0;
    const auto available = FreeSpace(Settings::PersistentDataPath());
    // Free space that cannot be determined does not hold up the update; a disk that is really full
    // then shows as a failed write. The retry measures again, so the player can make room first.
    if (available && *available < remaining) {
        CLog::Error("Not enough free space for the update: " + getSizeString(remaining) + " needed, " +
                    getSizeString(*available) + " free");
        RetryDialog(FormatText(UpdateText::Version_Update_NoSpace, getSizeString(remaining),
                               getSizeString(*available)),
                    [this] { CheckSpaceThenDownload(); });
        return;
    }
    StartDownloads();
}

void VersionCheckMgr::StartDownloads() {
    // On mobile data the player is asked first and told the remaining size; declining quits. Other
    // connections start at once.
    if (engine::Device::Current().GetReachability() == engine::Reachability::CarrierData) {
        const std::uint64_t remaining = totalSizeVer > downSizeVer ? totalSizeVer - downSizeVer : 0;
        Dialog([this] { CTaskExtension::Run(updateABFile()); }, [] { Utils::ApplicationQuit(); },
               FormatText(UpdateText::Version_Update_Confirm_Content, getSizeString(remaining)),
               Text(UpdateText::Version_Update_Confirm_Title), false);
        return;
    }
    CTaskExtension::Run(updateABFile());
}

// Ends an update: writes the manifest with its real version, clears the leftovers and completes
// the check. If the write fails, its dialog starts this function again, so the downloads are not
// repeated.
CTask<> VersionCheckMgr::saveFinalManifest() {
    std::string failure;
    try {
        saveABFileInfo(true);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    if (!failure.empty()) {
        CLog::Error("Cannot write the device manifest: " + failure);
        Dialog([this] { CTaskExtension::Run(saveFinalManifest()); }, nullptr,
               Text(UpdateText::Version_Update_SaveError), Text(UpdateText::ErrorTitle), true);
        co_return;
    }
    // Reached only once the manifest is on the disk. Until then `unfinished` and the partial
    // downloads stay as they are for another attempt.
    unfinished.clear();
    ABDownLoad::RemovePartialDownloads();
    SetInfo(Text(UpdateText::Version_Update_Complate), 1);
    // Keeps the completion message on screen for half a second, because SetComplate lets Check go
    // on and change the title.
    co_await RoutineBase::WaitForSeconds(0.5f, false);
    SetComplate(remoteABRes);
}

// Publishes the chosen manifest: its version, where the configuration file lies, and a path for
// each entry. `abRes` is one of the three manifests disposed of below, so everything needed from
// it is read first.
void VersionCheckMgr::SetComplate(std::shared_ptr<ABResInfo> abRes) {
    ResVersion = abRes->Version;
    const std::string streamingPath = Settings::StreamingAssetsPath();
    const std::string persistentPath = Settings::PersistentDataPath();
    for (const auto& entry : abRes->dicFileInfo) {
        // The configuration database is opened after this, in Check, and learns here whether its
        // file is in the package or in the device folder.
        if (entry->File == Settings::ConfigName) IsUseStreamingConfig = entry->isStreaming;
        AssetBundles::AssetBundleManager::assetBundleURL.emplace(
            entry->File, (entry->isStreaming ? streamingPath : persistentPath) + entry->File);
    }
    // Two of these pointers may share one object, as loadPersistentABFiles can assign the
    // package's manifest to both, so Dispose has to bear a second call.
    if (remoteABRes) remoteABRes->Dispose();
    if (streamingABRes) streamingABRes->Dispose();
    if (persistentABRes) persistentABRes->Dispose();
    // Raised last: Check is waiting on it and goes straight on to the configuration, which relies
    // on the values set above.
    isUpdateCheckComplete = true;
}

// Asks the server whether a forced update has appeared since the boot. It opens no dialog and
// changes no member; a failed request or an unreadable reply simply answers false.
CTask<bool> VersionCheckMgr::CheckRemoteUpdate() {
    const std::string url = GetVersionUrl();
    if (!IsWebUrl(url)) co_return false;
    engine::WebRequest request(url);
    ApplyWebLimits(request, Settings::VersionReplyMaxBytes);
    co_await request.Send();
    if (!request.GetError().empty()) co_return false;

    std::vector<VersionInfo> records;
    try {
        const std::string text = request.GetText();
        // Skips white space and the bytes of a UTF-8 byte order mark, so that the first real
        // character tells a list of records from a single one.
        const auto first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
        if (first != std::string::npos && text[first] == '[') {
            records = VersionInfo::ListFromJson(text);
        } else if (auto one = VersionInfo::FromJson(text)) {
            records.push_back(std::move(*one));
        }
    } catch (const std::exception& e) {
        CLog::Error("Version reply of " + url + " unreadable: " + e.what());
        co_return false;
    }
    auto lower = [](std::string s) {
        // Folds ASCII letters alone, so the result does not depend on the device's locale.
        for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        return s;
    };
    const std::string platform = lower(Settings::PlatformName());
    for (const auto& record : records) {
        if (lower(record.Platform.value_or("")) != platform) continue;
        // The first record for this platform decides and later ones are not looked at. Running on
        // 12, an offer of 13 counts only if it is forced; a forced 12 does not.
        co_return ResVersion < record.ResVersion&& record.IsForcedUpdate;
    }
    co_return false;
}

// Fills the bar, lets it show for a moment, fades the screen and then disposes of it. The fade has
// to finish first, as it works on the object that Dispose destroys.
CTask<> VersionCheckMgr::Close() {
    SetValue(1, false);
    co_await RoutineBase::WaitForSeconds(0.3f, false);
    co_await detail::FadeOutScreen(*this);
    Dispose();
}

void VersionCheckMgr::Dispose() {
    BaseMgr::Dispose();
    detail::DestroyScreen(*this);
    // The template is released after the copy made from it has been handed over for destruction.
    obj.reset();
}

}  // namespace Orn

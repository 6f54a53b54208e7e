#include "engine/net/detail/WebRequestPump.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>
#include <string>

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"
#include "engine/net/WebRequest.h"
#include "engine/net/WebRequestSendOperation.h"

namespace engine {

namespace {

// How long the network thread sleeps at most while transfers run, so that a stall timeout is
// noticed even when curl itself has nothing to wait for.
constexpr long stallCheckMilliseconds = 50;
// With nothing to do it sleeps until woken; the bound only keeps a lost wake-up from mattering.
constexpr long idleMilliseconds = 1000;

}  // namespace

WebRequestPump& WebRequestPump::Instance() {
    static WebRequestPump* pump = new WebRequestPump();
    return *pump;
}

WebRequestPump::WebRequestPump() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw std::runtime_error("curl_global_init failed");
    multi = curl_multi_init();
    if (multi == nullptr) throw std::runtime_error("curl_multi_init failed");
    // The pump lives as long as the process; so does its thread, which holds no lock while it
    // sleeps and so never keeps the process from ending.
    worker = std::thread([this] {
        // Named for debuggers and profilers, which otherwise show it as the program itself.
        pthread_setname_np(pthread_self(), "orn-net");
        Run();
    });
    worker.detach();
}

void WebRequestPump::EnsureFrameHook() {
    if (hooked) return;
    hooked = true;
    FrameLoop::AddHook(FramePhase::Early, [] { WebRequest::Poll(); });
}

void WebRequestPump::AddRunning(WebRequest& request, CURL* easy) {
    running.push_back(&request);
    {
        std::lock_guard lock(mutex);
        commands.push_back({Command::Kind::Add, &request, easy, nextSerial++});
    }
    curl_multi_wakeup(multi);
}

void WebRequestPump::RemoveRunning(WebRequest& request, CURL* easy) {
    Retire(request);
    std::unique_lock lock(mutex);
    // Not yet taken up, or already let go of: nothing to wait for.
    const auto queued = std::find_if(commands.begin(), commands.end(), [&](const Command& command) {
        return command.kind == Command::Kind::Add && command.request == &request;
    });
    if (queued != commands.end()) {
        commands.erase(queued);
        return;
    }
    const auto done = std::find_if(ended.begin(), ended.end(),
                                   [&](const Ended& entry) { return entry.request == &request; });
    if (done != ended.end()) {
        ended.erase(done);
        return;
    }
    const std::uint64_t serial = nextSerial++;
    commands.push_back({Command::Kind::Remove, &request, easy, serial});
    curl_multi_wakeup(multi);
    applied.wait(lock, [&] { return appliedSerial >= serial; });
}

void WebRequestPump::Retire(WebRequest& request) {
    running.erase(std::remove(running.begin(), running.end(), &request), running.end());
}

void WebRequestPump::QueueCompletion(std::shared_ptr<WebRequestSendOperation> operation) {
    finished.push_back(std::move(operation));
}

void WebRequestPump::Run() {
    std::vector<Command> batch;
    std::vector<Ended> local;
    std::vector<WebRequest*> removedLate;
    std::unique_lock lock(mutex);
    for (;;) {
        batch.swap(commands);
        lock.unlock();
        for (const Command& command : batch) {
            if (command.kind == Command::Kind::Add) {
                Apply(command, local);
                continue;
            }
            const auto found = std::find_if(active.begin(), active.end(), [&](const Active& entry) {
                return entry.request == command.request;
            });
            if (found != active.end()) {
                curl_multi_remove_handle(multi, found->easy);
                active.erase(found);
            } else {
                removedLate.push_back(command.request);
            }
        }
        if (!active.empty()) {
            Perform(local);
            CheckStalls(local);
        }
        lock.lock();
        for (Ended& entry : local) ended.push_back(std::move(entry));
        local.clear();
        // Taken back after its end was reported (in this round or an earlier one, while the main
        // thread was already waiting): the report must not reach it.
        for (WebRequest* request : removedLate) {
            ended.erase(std::remove_if(ended.begin(), ended.end(),
                                       [&](const Ended& entry) { return entry.request == request; }),
                        ended.end());
        }
        removedLate.clear();
        if (!batch.empty()) {
            appliedSerial = batch.back().serial;
            applied.notify_all();
        }
        batch.clear();
        if (!commands.empty()) continue;
        lock.unlock();
        curl_multi_poll(multi, nullptr, 0, WaitMilliseconds(), nullptr);
        lock.lock();
    }
}

void WebRequestPump::Apply(const Command& command, std::vector<Ended>& local) {
    const CURLMcode code = curl_multi_add_handle(multi, command.easy);
    if (code != CURLM_OK) {
        local.push_back({command.request, CURLE_OK, false,
                         std::string("curl_multi_add_handle: ") + curl_multi_strerror(code)});
        return;
    }
    active.push_back({command.request, command.easy});
}

void WebRequestPump::Perform(std::vector<Ended>& local) {
    int stillRunning = 0;
    const CURLMcode code = curl_multi_perform(multi, &stillRunning);
    if (code != CURLM_OK) Log::Error(std::string("curl_multi_perform: ") + curl_multi_strerror(code));
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        // Removing the handle is allowed while the messages are read; `message` is gone after it.
        curl_multi_remove_handle(multi, easy);
        const auto found = std::find_if(active.begin(), active.end(),
                                        [&](const Active& entry) { return entry.easy == easy; });
        if (found == active.end()) continue;
        found->request->SettleTransfer(result);
        local.push_back({found->request, result, false, {}});
        active.erase(found);
    }
}

void WebRequestPump::CheckStalls(std::vector<Ended>& local) {
    const auto now = std::chrono::steady_clock::now();
    for (auto entry = active.begin(); entry != active.end();) {
        if (!entry->request->Stalled(now)) {
            ++entry;
            continue;
        }
        curl_multi_remove_handle(multi, entry->easy);
        entry->request->CloseDownloadFile();
        local.push_back({entry->request, CURLE_OK, true, {}});
        entry = active.erase(entry);
    }
}

long WebRequestPump::WaitMilliseconds() {
    if (active.empty()) return idleMilliseconds;
    long wait = -1;
    curl_multi_timeout(multi, &wait);
    if (wait < 0 || wait > stallCheckMilliseconds) wait = stallCheckMilliseconds;
    return wait;
}

void WebRequestPump::Poll() {
    // A handler that polls again must not raise events of the pass that is running it.
    if (polling) return;
    polling = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{polling};

    std::vector<Ended> taken;
    {
        std::lock_guard lock(mutex);
        taken.swap(ended);
    }
    // No handler runs before these are finished, so none of the requests can go away meanwhile.
    for (const Ended& entry : taken) {
        WebRequest& request = *entry.request;
        request.handedOver = false;
        Retire(request);
        if (entry.stalled) {
            request.FinishStalled();
        } else if (!entry.addFailure.empty()) {
            request.ReleaseHandle();
            request.FinishWithError(entry.addFailure, WebRequest::Failure::Transport);
        } else {
            request.FinishTransfer(entry.code);
        }
    }
    for (WebRequest* request : running) {
        request->ShowReport();
        request->operation->SetProgress(request->GetDownloadProgress());
    }

    // Handlers may send, abort or destroy requests; they only ever touch the next batch.
    std::vector<std::shared_ptr<WebRequestSendOperation>> batch;
    batch.swap(finished);
    for (auto& operation : batch) {
        if (operation->request != nullptr) operation->request->state = WebRequest::State::Done;
        // Complete() logs what a handler throws; the guard stays for failures of the operation's own
        // bookkeeping, which must not keep the other requests from completing either.
        try {
            operation->Complete();
        } catch (const std::exception& error) {
            Log::Exception(error);
        } catch (...) {
            Log::Exception("unknown exception while completing a web request");
        }
    }
}

}  // namespace engine

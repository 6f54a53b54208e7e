#include "engine/net/detail/WebRequestPump.h"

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

WebRequestPump& WebRequestPump::Instance() {
    static WebRequestPump* pump = new WebRequestPump();
    return *pump;
}

WebRequestPump::WebRequestPump() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
        throw std::runtime_error("curl_global_init failed");
    multi = curl_multi_init();
    if (multi == nullptr) throw std::runtime_error("curl_multi_init failed");
}

void WebRequestPump::EnsureFrameHook() {
    if (hooked) return;
    hooked = true;
    FrameLoop::AddHook(FramePhase::Early, [] { WebRequest::Poll(); });
    FrameLoop::AddHook(FramePhase::Late, [] { Instance().Advance(); });
}

void WebRequestPump::Advance() {
    if (polling || running.empty()) return;
    int stillRunning = 0;
    const CURLMcode code = curl_multi_perform(multi, &stillRunning);
    if (code != CURLM_OK) Log::Error(std::string("curl_multi_perform: ") + curl_multi_strerror(code));
}

void WebRequestPump::AddRunning(WebRequest& request, CURL* easy) {
    const CURLMcode code = curl_multi_add_handle(multi, easy);
    if (code != CURLM_OK)
        throw std::runtime_error(std::string("curl_multi_add_handle: ") + curl_multi_strerror(code));
    running.push_back(&request);
}

void WebRequestPump::RemoveRunning(WebRequest& request, CURL* easy) {
    curl_multi_remove_handle(multi, easy);
    running.erase(std::remove(running.begin(), running.end(), &request), running.end());
}

void WebRequestPump::QueueCompletion(std::shared_ptr<WebRequestSendOperation> operation) {
    finished.push_back(std::move(operation));
}

void WebRequestPump::Poll() {
    // A handler that polls again must not raise events of the pass that is running it.
    if (polling) return;
    polling = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{polling};

    if (!running.empty()) {
        int stillRunning = 0;
        const CURLMcode code = curl_multi_perform(multi, &stillRunning);
        if (code != CURLM_OK) Log::Error(std::string("curl_multi_perform: ") + curl_multi_strerror(code));
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            char* owner = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &owner);
            // FinishTransfer removes the handle; curl allows that while reading its messages.
            if (owner != nullptr) reinterpret_cast<WebRequest*>(owner)->FinishTransfer(message->data.result);
        }
        // Ending a stalled request removes it from `running`: walk a copy.
        const auto now = std::chrono::steady_clock::now();
        std::vector<WebRequest*> current = running;
        for (WebRequest* request : current) request->CheckStall(now);
        for (WebRequest* request : running) request->operation->SetProgress(request->GetDownloadProgress());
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

#pragma once
// Internal to engine/net: the one curl multi handle that drives every http(s) request, and the
// queue of completion events waiting for the next poll. Main thread only.
#include <cstddef>
#include <memory>
#include <vector>

#include <curl/curl.h>

namespace engine {

class WebRequest;
class WebRequestSendOperation;

class WebRequestPump {
public:
    // Created on first use and never destroyed, so requests destroyed during static destruction
    // still find it; curl_global_init runs once, here.
    static WebRequestPump& Instance();

    void EnsureFrameHook();
    void AddRunning(WebRequest& request, CURL* easy);
    // Detaches the handle from the multi handle; the caller cleans it up.
    void RemoveRunning(WebRequest& request, CURL* easy);
    void QueueCompletion(std::shared_ptr<WebRequestSendOperation> operation);

    void Poll();
    // Moves the running transfers on without reading their results: requests sent during a frame
    // go on the wire at its end instead of at the next frame's poll, which is worth a frame per
    // request when the reply comes back within one. Finished transfers are read by the next Poll.
    void Advance();
    std::size_t PendingCount() const { return running.size() + finished.size(); }

private:
    WebRequestPump();

    CURLM* multi = nullptr;
    std::vector<WebRequest*> running;
    std::vector<std::shared_ptr<WebRequestSendOperation>> finished;
    bool polling = false;
    bool hooked = false;
};

}  // namespace engine

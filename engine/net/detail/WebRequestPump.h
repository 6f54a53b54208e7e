#pragma once
// Internal to engine/net: the network thread that drives every http(s) request through one curl
// multi handle, and the queue of completion events waiting for the main thread's next poll.
//
// Threading: the multi handle and the transfers' callbacks belong to the network thread. The main
// thread hands transfers over (AddRunning), takes them back (RemoveRunning, which waits until the
// network thread has let go of them, so a request may be destroyed right after) and collects the
// finished ones in Poll, where their results are read and their completion events raised. Every
// hand-over passes the mutex, so what one side wrote before it is complete for the other.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <curl/curl.h>

namespace engine {

class WebRequest;
class WebRequestSendOperation;

class WebRequestPump {
public:
    // Created on first use and never destroyed, so requests destroyed during static destruction
    // still find it; curl_global_init runs once, here, and the network thread starts with it.
    static WebRequestPump& Instance();

    // Main thread only, all of them.
    void EnsureFrameHook();
    // Hands a configured transfer to the network thread; it starts moving at once.
    void AddRunning(WebRequest& request, CURL* easy);
    // Takes a transfer back before it has finished (abort, destruction). On return the network
    // thread no longer touches the request or the handle; the caller cleans the handle up.
    void RemoveRunning(WebRequest& request, CURL* easy);
    void QueueCompletion(std::shared_ptr<WebRequestSendOperation> operation);
    void Poll();
    std::size_t PendingCount() const { return running.size() + finished.size(); }

private:
    WebRequestPump();

    // What the network thread reports for a transfer it has let go of.
    struct Ended {
        WebRequest* request = nullptr;
        CURLcode code = CURLE_OK;
        bool stalled = false;    // ended by the request's stall timeout
        std::string addFailure;  // the multi handle refused the transfer
    };
    struct Command {
        enum class Kind { Add, Remove } kind;
        WebRequest* request;
        CURL* easy;
        std::uint64_t serial;
    };
    // The network thread's own record of a transfer.
    struct Active {
        WebRequest* request;
        CURL* easy;
    };

    void Run();
    void Apply(const Command& command, std::vector<Ended>& ended);
    void Perform(std::vector<Ended>& ended);
    void CheckStalls(std::vector<Ended>& ended);
    long WaitMilliseconds();
    void Retire(WebRequest& request);

    CURLM* multi = nullptr;

    // Shared between the threads, under `mutex`.
    std::mutex mutex;
    std::condition_variable applied;  // signalled when `appliedSerial` moves on
    std::vector<Command> commands;
    std::vector<Ended> ended;
    std::uint64_t nextSerial = 1;
    std::uint64_t appliedSerial = 0;

    // Network thread only.
    std::vector<Active> active;
    std::thread worker;

    // Main thread only.
    std::vector<WebRequest*> running;
    std::vector<std::shared_ptr<WebRequestSendOperation>> finished;
    bool polling = false;
    bool hooked = false;
};

}  // namespace engine

#pragma once
// The operation a web request's Send() returns: done once the request has finished (success,
// failure or abort), with the download progress as its progress. Its completion event is raised
// from WebRequest::Poll on the main thread, exactly once per send.
#include "engine/core/AsyncOperation.h"

namespace engine {

class WebRequest;

class WebRequestSendOperation : public AsyncOperation {
public:
    // The request that was sent, or nullptr once that request has been destroyed (the operation
    // may outlive it: waiters hold it by shared pointer).
    WebRequest* GetRequest() const { return request; }

private:
    friend class WebRequest;
    friend class WebRequestPump;
    WebRequest* request = nullptr;
};

}  // namespace engine

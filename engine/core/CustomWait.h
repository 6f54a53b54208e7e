#pragma once
// A condition that a waiting routine polls once per frame. Main thread only.

namespace engine {

class CustomWait {
public:
    virtual ~CustomWait() = default;
    // The wait goes on while this answers true; it is asked once per frame, never concurrently.
    virtual bool KeepWaiting() = 0;
};

}  // namespace engine

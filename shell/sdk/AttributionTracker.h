#pragma once
// The install-attribution SDK: started on the component's first frame with the build's app token;
// it runs on its own from then on.
#include "engine/core/Component.h"

class AttributionTracker : public engine::Component {
public:
    static inline engine::Handle<AttributionTracker> _instance;

    static void Initilize();

protected:
    void OnFirstFrame() override;
};

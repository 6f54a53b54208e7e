#pragma once
// Content loaded from a bundle. The bundle owns its assets and hands out shared references;
// unloading the bundle with its objects marks them destroyed (IsDestroyed(), handles turn false)
// and frees their data, while references held elsewhere keep the now empty object alive.
// Main thread only, except that decoders build new assets on loader threads.
#include <string>
#include <string_view>

#include "engine/core/Object.h"

namespace engine {

class Asset : public Object {
public:
    static constexpr std::string_view kTypeName = "Asset";

    virtual std::string_view GetTypeName() const = 0;
    // The bundle it came from; empty for assets made in code.
    const std::string& GetBundleName() const { return bundleName; }

protected:
    explicit Asset(std::string name) : Object(std::move(name)) {}
    // Drops decoded data; called once when the bundle unloads its objects.
    virtual void Release() {}
    // Unloaded with its bundle: destroyed for every handle, its decoded data dropped.
    void Unload() {
        MarkDestroyed();
        Release();
    }

private:
    friend class Bundle;
    std::string bundleName;
};

}  // namespace engine

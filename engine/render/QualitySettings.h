#pragma once
// Application-wide drawing settings. Main thread only.
namespace engine {

enum class ShadowQuality { Disable, HardOnly, All };

class QualitySettings {
public:
    static ShadowQuality GetShadows() { return shadows; }
    static void SetShadows(ShadowQuality value) { shadows = value; }

private:
    static inline ShadowQuality shadows = ShadowQuality::All;
};

}  // namespace engine

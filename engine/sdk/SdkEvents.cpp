#include "engine/sdk/SdkEvents.h"

#include <fstream>

#include "engine/app/Device.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"

namespace engine::sdk {

nlohmann::json ToJson(const EventValue& value) {
    return std::visit([](const auto& v) { return nlohmann::json(v); }, value);
}

nlohmann::json ToJson(const EventArgs& args) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [key, value] : args) out[key] = ToJson(value);
    return out;
}

void SdkEvents::Write(std::string_view sdk, std::string_view event, nlohmann::json fields) {
    nlohmann::json line = nlohmann::json::object();
    line["sdk"] = sdk;
    line["event"] = event;
    if (fields.is_object())
        for (auto& [key, value] : fields.items()) line[key] = value;
    line["frame"] = Time::GetFrameCount();
    const std::string text = line.dump();
    if (!Device::IsOpen()) {
        Log::Info("sdk event " + text);
        return;
    }
    const auto file = Device::Current().GetRoot() / FileName();
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << text << '\n';
    out.flush();
    if (!out) Log::Error("cannot append to " + file.string());
}

}  // namespace engine::sdk

#pragma once
// The shell's web requests all carry the limits of Settings (connect and stall timeouts) and the
// size cap their reply is given: one place applies them, so that no request is left unbounded.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {
class WebRequest;
}

namespace Orn {

// Sets Settings::WebConnectTimeout, Settings::WebStallTimeout and the content cap `maxBytes` on `request`.
void ApplyWebLimits(engine::WebRequest& request, std::uint64_t maxBytes);

// A GET request for `url` with the limits applied.
std::unique_ptr<engine::WebRequest> LimitedRequest(std::string url, std::uint64_t maxBytes);

// Whether `url` may be fetched from a server: http or https (any case). Addresses the version
// server hands out must never make the client read local files.
bool IsWebUrl(std::string_view url);

}  // namespace Orn

/*
 * Builds GET requests that already carry their timeouts and size cap, and tells web addresses from
 * others by scheme.
 */
#include "shell/app/WebLimits.h"

#include "engine/net/UrlEncoding.h"
#include "engine/net/WebRequest.h"
#include "shell/app/Settings.h"

namespace Orn {

void ApplyWebLimits(engine::WebRequest& request, std::uint64_t maxBytes) {
    request.SetConnectTimeout(Settings::WebConnectTimeout);
    request.SetStallTimeout(Settings::WebStallTimeout);
    request.SetMaxBytes(maxBytes);
}

std::unique_ptr<engine::WebRequest> LimitedRequest(std::string url, std::uint64_t maxBytes) {
    auto request = engine::WebRequest::Get(std::move(url));
    ApplyWebLimits(*request, maxBytes);
    return request;
}

bool IsWebUrl(std::string_view url) {
    // The comparison below knows lower case only, so accepting "HTTPS" depends on UrlScheme
    // returning the scheme lowercased.
    const std::string scheme = engine::UrlScheme(url);
    return scheme == "http" || scheme == "https";
}

}  // namespace Orn

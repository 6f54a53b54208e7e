#pragma once
// Text forms of URLs: what may go on the wire, and file URLs back to paths.
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Percent-encodes every byte a URL may not contain (spaces, controls, non-ASCII, quotes, ...),
// keeping unreserved and reserved characters and existing %XX escapes as they are, so encoding
// an already encoded URL changes nothing. A '%' not followed by two hex digits becomes "%25".
std::string PercentEncodeUrl(std::string_view url);

// Decodes %XX escapes; malformed escapes are kept literally. '+' stays '+'.
std::string PercentDecode(std::string_view text);

// The URL's scheme in lower case ("http", "file"), or empty when the text has none.
std::string UrlScheme(std::string_view url);

// The local path a "file:" URL names ("file:///a/b%20c" -> "/a/b c"); query and fragment are
// dropped. Empty when the URL names another host than "localhost" or is not a file URL.
std::optional<std::string> FileUrlToPath(std::string_view url);

}  // namespace engine

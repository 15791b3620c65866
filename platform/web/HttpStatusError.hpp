#pragma once

#include "platform/foundation/Error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace platform::web {

// A main-frame document answered with an HTTP error: its load fails with
// this domain, the status as the code and "HTTP <status> for <url>" as the
// text, for web views that ask for it (WebView::setFailsOnHttpErrors).
inline constexpr const char* kHttpStatusErrorDomain = "HTTPStatus";

// 4xx and 5xx: what the server says is no page of the app's.
constexpr bool isHttpErrorStatus(int status) { return status >= 400 && status <= 599; }

Error httpStatusError(int status, std::string_view url);
// The address of an error httpStatusError made; empty for any other error.
std::string httpStatusErrorURL(const Error& error);

// The status's reason phrase ("Not Found"), empty for one not known.
std::string_view httpReasonPhrase(int status);

// The page shown when no error page is configured: what was asked for and
// what came back, escaped.
std::string httpErrorPage(const Error& error, std::string_view url);

} // namespace platform::web

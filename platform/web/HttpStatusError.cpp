/*
 * Turns an HTTP error status into an Error, gets the address back out of such an Error, and
 * renders one as a small HTML page. The Error's text is the only place the address is kept, so the
 * functions that write and read it depend on the same wording.
 */
#include "platform/web/HttpStatusError.hpp"

#include "platform/foundation/HtmlEscape.hpp"

namespace platform::web {

Error httpStatusError(int status, std::string_view url) {
    return Error(kHttpStatusErrorDomain, status, "HTTP " + std::to_string(status) + " for " + std::string(url));
}

std::string httpStatusErrorURL(const Error& error) {
    if (error.domain() != kHttpStatusErrorDomain) return {};
    const std::string prefix = "HTTP " + std::to_string(error.code()) + " for ";
    const std::string& text = error.localizedDescription();
    return text.starts_with(prefix) ? text.substr(prefix.size()) : std::string();
}

std::string_view httpReasonPhrase(int status) {
    switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 410: return "Gone";
    case 421: return "Misdirected Request";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
    }
}

// The answer reads "HTTP 404 Not Found", or just "HTTP 418" for a status without a phrase here.
// The address is escaped so that markup in it shows as text.
std::string httpErrorPage(const Error& error, std::string_view url) {
    std::string answer = "HTTP " + std::to_string(error.code());
    if (auto reason = httpReasonPhrase(error.code()); !reason.empty()) answer += " " + std::string(reason);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
           "content=\"width=device-width\"><title>" +
           escapeHtml(answer) +
           "</title></head>\n<body style=\"font-family:sans-serif;margin:2em\">\n<h1>This page could not be shown</h1>\n"
           "<p>Asked for: <code>" +
           escapeHtml(std::string(url)) + "</code></p>\n<p>The server answered: <strong>" + escapeHtml(answer) +
           "</strong></p>\n</body></html>\n";
}

} // namespace platform::web

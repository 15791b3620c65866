/*
 * Sends an HTTP request and follows its redirects by hand, one fresh message per hop, until an
 * answer is not a redirect or a hop is refused. For each redirect the next address is resolved,
 * checked for scheme, downgrade and hop count, and then shown to the caller's judge before
 * anything is sent to it. The answer comes back with its body unread, so the caller must keep the
 * session alive while reading.
 */
#include "platform/services/transfer/HttpSend.hpp"

#include <cerrno>
#include <string_view>

namespace platform::services {

std::string describeTransferError(const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return "cancelled";
    if (error->domain == G_TLS_ERROR) return std::string("the server's certificate is not trusted: ") + error->message;
    return error->message;
}

namespace {

std::string lowerScheme(GUri* uri) {
    std::string scheme = uri && g_uri_get_scheme(uri) ? g_uri_get_scheme(uri) : "";
    for (auto& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
    return scheme;
}

// Other 3xx answers, such as 304, go back to the caller as they are.
bool followed(unsigned status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

Error failure(std::string why, bool cancelled = false) { return Error("HttpSend", cancelled ? ECANCELED : EIO, std::move(why)); }
} // namespace

bool isHttpUrl(const std::string& url) {
    auto starts = [&](std::string_view prefix) {
        return url.size() > prefix.size() && g_ascii_strncasecmp(url.c_str(), prefix.data(), prefix.size()) == 0;
    };
    return starts("http://") || starts("https://");
}

SoupSession* newTransferSession() {
    SoupSession* session = soup_session_new_with_options("timeout", 60, "idle-timeout", 60, nullptr);
    // With the decoder in place the body would be unpacked on the way, and the bytes read would no
    // longer add up to Content-Length. The caller owns the returned session.
    soup_session_remove_feature_by_type(session, SOUP_TYPE_CONTENT_DECODER);
    return session;
}

Result<SentRequest> sendJudgingHops(SoupSession* session, const char* method, const std::string& url,
                                    const PrepareRequest& prepare, GCancellable* cancellable,
                                    const JudgeRedirect& judge) {
    std::string current = url;
    std::string verb = method;
    for (int hop = 0;; ++hop) {
        auto message = glib::adopt(soup_message_new(verb.c_str(), current.c_str()));
        if (!message.get()) return failure(hop ? "redirected to an address that is not valid" : "not a valid URL");
        // libsoup would send the next hop before we could look at it.
        soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
        // Headers set on one hop do not carry over to the next message, so prepare runs again for
        // each.
        if (prepare) prepare(message.get(), hop);
        glib::OwnedError error;
        auto body = glib::adopt(soup_session_send(session, message.get(), cancellable, error.out()));
        if (!body) return failure(describeTransferError(error.get()), error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED));
        const unsigned status = soup_message_get_status(message.get());
        const char* location =
            soup_message_headers_get_one(soup_message_get_response_headers(message.get()), "Location");
        if (!followed(status) || !location) {
            return SentRequest{std::move(message), std::move(body)};
        }
        GUri* from = soup_message_get_uri(message.get());
        // Location may be relative: "b" in answer to a request for /x/a leads to /x/b.
        const auto next =
            glib::adopt(g_uri_parse_relative(from, location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
        if (!next) return failure("redirected to an address that is not valid");
        const std::string scheme = lowerScheme(next.get());
        current = glib::takeString(g_uri_to_string(next.get()));
        if (scheme != "http" && scheme != "https") return failure("redirected to an address that is not http or https; refused");
        if (lowerScheme(from) == "https" && scheme == "http") return failure("redirected from https to plain http; refused");
        // The redirect from hop 9 is followed (10 > 10 is false), the one from hop 10 is not, so
        // at most 11 requests go out.
        if (hop + 1 > kMaxRedirects) return failure("more than " + std::to_string(kMaxRedirects) + " redirects");
        if (judge) {
            if (auto refusal = judge(current)) return failure(*refusal);
        }
        g_input_stream_close(body.get(), cancellable, nullptr);
        // A POST answered with 303 goes on as GET, while HEAD stays HEAD and 307 or 308 keep the
        // verb.
        if (status != 307 && status != 308 && verb != "GET" && verb != "HEAD") verb = "GET";
    }
}

} // namespace platform::services

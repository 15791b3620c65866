#pragma once

// What the transfers share of libsoup: a main context per worker, and a send that follows redirects itself so that every hop is
// judged before its request goes out.

#include "platform/foundation/Result.hpp"
#include "platform/glib/Ownership.hpp"

#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace platform::services {

// A main context of the worker's own, so libsoup's sources never land on
// another thread's loop; the session lives and dies within it.
class WorkerContext {
public:
    WorkerContext() : context_(glib::adopt(g_main_context_new())) { g_main_context_push_thread_default(context_.get()); }
    ~WorkerContext() { g_main_context_pop_thread_default(context_.get()); }
    WorkerContext(const WorkerContext&) = delete;
    WorkerContext& operator=(const WorkerContext&) = delete;

private:
    glib::Ref<GMainContext> context_;
};

// A session that verifies TLS against the system's trust store and leaves
// the body as the server sent it (an announced length is the file's).
SoupSession* newTransferSession();

// The answer whose head has arrived: not a redirect, or one without a place
// to go.
struct SentRequest {
    glib::Ref<SoupMessage> message;
    glib::Ref<GInputStream> body;
};

// How each hop's request is made: `prepare(message, hop)` sets its headers
// and body (hop 0 is the first request). A 307 or 308 repeats the method;
// another redirect turns a POST into a GET without body.
using PrepareRequest = std::function<void(SoupMessage* message, int hop)>;

inline constexpr int kMaxRedirects = 10;

// A redirect's next address: nullopt to follow it, or why it is refused
// (the app's permissions may hold a transfer to some addresses).
using JudgeRedirect = std::function<std::optional<std::string>(const std::string& url)>;

// Sends `method` to `url`, following up to kMaxRedirects redirects. Each
// hop is judged before it is sent: only http and https, and never from
// https to plain http, and by `judge` when given. The error says why no answer came; its code is
// ECANCELED when the call was cancelled ("cancelled").
Result<SentRequest> sendJudgingHops(SoupSession* session, const char* method, const std::string& url,
                                    const PrepareRequest& prepare, GCancellable* cancellable,
                                    const JudgeRedirect& judge = {});

bool isHttpUrl(const std::string& url);
// "cancelled", "the server's certificate is not trusted: ...", or GLib's text.
std::string describeTransferError(const GError* error);

// Progress at most ten times a second.
class ProgressThrottle {
public:
    bool due() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(100)) return false;
        last_ = now;
        return true;
    }

private:
    std::chrono::steady_clock::time_point last_{};
};

} // namespace platform::services

#pragma once

// What the transfers share of libsoup: owning handles, a main context per
// worker, and a send that follows redirects itself so that every hop is
// judged before its request goes out.

#include "platform/foundation/Result.hpp"

#include <libsoup/soup.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace platform::services {

template <class T>
class GObjectPtr {
public:
    explicit GObjectPtr(T* object = nullptr) : p_(object) {}
    GObjectPtr(GObjectPtr&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() { reset(); }
    T* get() const { return p_; }
    void reset() {
        if (p_) g_object_unref(p_);
        p_ = nullptr;
    }

private:
    T* p_;
};

struct ErrorPtr {
    GError* e = nullptr;
    ErrorPtr() = default;
    ErrorPtr(const ErrorPtr&) = delete;
    ErrorPtr& operator=(const ErrorPtr&) = delete;
    ~ErrorPtr() {
        if (e) g_error_free(e);
    }
};

// A main context of the worker's own, so libsoup's sources never land on
// another thread's loop; the session lives and dies within it.
class WorkerContext {
public:
    WorkerContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~WorkerContext() {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    WorkerContext(const WorkerContext&) = delete;
    WorkerContext& operator=(const WorkerContext&) = delete;

private:
    GMainContext* context_;
};

// A session that verifies TLS against the system's trust store and leaves
// the body as the server sent it (an announced length is the file's).
SoupSession* newTransferSession();

// The answer whose head has arrived: not a redirect, or one without a place
// to go.
struct SentRequest {
    GObjectPtr<SoupMessage> message;
    GObjectPtr<GInputStream> body;
};

// How each hop's request is made: `prepare(message, hop)` sets its headers
// and body (hop 0 is the first request). A 307 or 308 repeats the method;
// another redirect turns a POST into a GET without body.
using PrepareRequest = std::function<void(SoupMessage* message, int hop)>;

inline constexpr int kMaxRedirects = 10;

// Sends `method` to `url`, following up to kMaxRedirects redirects. Each
// hop is judged before it is sent: only http and https, and never from
// https to plain http. The error says why no answer came; its code is
// ECANCELED when the call was cancelled ("cancelled").
Result<SentRequest> sendJudgingHops(SoupSession* session, const char* method, const std::string& url,
                                    const PrepareRequest& prepare, GCancellable* cancellable);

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

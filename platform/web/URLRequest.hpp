#pragma once

#include "platform/foundation/Url.hpp"

#include <optional>

namespace platform::web {

enum class URLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringLocalCacheData = 1,
    ReturnCacheDataElseLoad = 2,
    ReturnCacheDataDontLoad = 3,
};

// The Cache-Control request directive that asks an HTTP cache for what a
// policy means, for engines whose requests carry headers but no policy: empty
// for the protocol's own policy; "no-cache" (revalidate with the server) for
// ignoring local data; "max-stale" (take a cached answer however old) for
// both cache-first policies. An HTTP cache has no way to forbid the network,
// so ReturnCacheDataDontLoad still loads what is not cached.
constexpr const char* cacheControlDirective(URLRequestCachePolicy policy) {
    switch (policy) {
    case URLRequestCachePolicy::ReloadIgnoringLocalCacheData: return "no-cache";
    case URLRequestCachePolicy::ReturnCacheDataElseLoad:
    case URLRequestCachePolicy::ReturnCacheDataDontLoad: return "max-stale";
    case URLRequestCachePolicy::UseProtocolCachePolicy: break;
    }
    return "";
}

class URLRequest {
public:
    URLRequest() = default;
    explicit URLRequest(std::optional<Url> url,
                        URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
                        double timeoutInterval = 60.0)
        : url_(std::move(url)), cachePolicy_(cachePolicy), timeout_(timeoutInterval) {}
    static URLRequest requestWithURL(Url url, URLRequestCachePolicy cachePolicy, double timeoutInterval) {
        return URLRequest(std::move(url), cachePolicy, timeoutInterval);
    }

    const std::optional<Url>& URL() const { return url_; }
    URLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    double timeoutInterval() const { return timeout_; }

private:
    std::optional<Url> url_;
    URLRequestCachePolicy cachePolicy_ = URLRequestCachePolicy::UseProtocolCachePolicy;
    double timeout_ = 60.0;
};

} // namespace platform::web

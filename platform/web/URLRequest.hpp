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

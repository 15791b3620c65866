#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::web {

// One HTTP/1.1 GET on a worker thread of its own, with a deadline. `done`
// runs once, on that worker thread. cancel() ends it early (done then gets
// an error) and joins the thread; the destructor cancels.
class HttpFetch {
public:
    struct Result {
        int status = 0;
        std::string body;
        std::optional<std::string> error;  // connect, write or read failure
    };

    HttpFetch(std::string host, std::string port, std::string target, std::chrono::milliseconds timeout,
              std::function<void(Result)> done);
    ~HttpFetch();
    HttpFetch(const HttpFetch&) = delete;
    HttpFetch& operator=(const HttpFetch&) = delete;

    void cancel();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::web

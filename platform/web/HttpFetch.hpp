#pragma once

#include "platform/foundation/Result.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace platform::web {

// One HTTP/1.1 GET on a worker thread of its own, with a deadline. `done`
// runs once, on that worker thread, with the response or why none came
// (resolve, connect, write or read failure). cancel() ends it early (done
// then gets an error) and joins the thread; the destructor cancels.
class HttpFetch {
public:
    struct Response {
        int status = 0;
        std::string body;
    };

    HttpFetch(std::string host, std::string port, std::string target, std::chrono::milliseconds timeout,
              std::function<void(Result<Response>)> done);
    ~HttpFetch();
    HttpFetch(const HttpFetch&) = delete;
    HttpFetch& operator=(const HttpFetch&) = delete;

    void cancel();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform::web

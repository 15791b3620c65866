#pragma once

#include <atomic>
#include <map>
#include <string>
#include <thread>

namespace e2e {

// Another program's web server on the loopback interface: answers GET of
// the paths it was given (query ignored) with their HTML, 404 otherwise.
class PageServer {
public:
    explicit PageServer(std::map<std::string, std::string> pages);
    ~PageServer();
    PageServer(const PageServer&) = delete;
    PageServer& operator=(const PageServer&) = delete;

    int port() const { return port_; }
    // http://127.0.0.1:PORT
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    void serve();

    std::map<std::string, std::string> pages_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace e2e

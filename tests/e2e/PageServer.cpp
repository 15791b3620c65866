/*
 * Serves a fixed map of pages over HTTP from one background thread, one connection at a time. The
 * loop polls, accepts, reads a request head, answers and closes. The destructor raises a flag that
 * the loop tests between connections.
 */
#include "e2e/PageServer.hpp"

#include "support/LoopbackListener.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {

PageServer::PageServer(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
    // serve() polls the listener at once, so it must exist before the thread starts.
    listener_ = testsupport::listenOnLoopback(port_, "PageServer");
    thread_ = std::thread([this] { serve(); });
}

PageServer::~PageServer() {
    stopping_ = true;
    // Join first: closing earlier would pull the descriptor from under serve().
    thread_.join();
    ::close(listener_);
}

void PageServer::serve() {
    while (!stopping_) {
        pollfd ready{listener_, POLLIN, 0};
        // The 100 ms limit lets an idle loop notice stopping_.
        if (::poll(&ready, 1, 100) <= 0) continue;
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd in{client, POLLIN, 0};
            if (::poll(&in, 1, 2000) <= 0) break;
            auto n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // "GET /path?query HTTP/1.1"
        std::string path;
        if (request.starts_with("GET ")) {
            // "GET /a?x=1 HTTP/1.1" gives "/a"; other methods leave the path empty.
            auto end = request.find_first_of(" ?", 4);
            path = request.substr(4, end == std::string::npos ? std::string::npos : end - 4);
        }
        auto page = pages_.find(path);
        const std::string body = page == pages_.end() ? "not found" : page->second;
        const std::string head = std::string("HTTP/1.1 ") + (page == pages_.end() ? "404 Not Found" : "200 OK") +
                                 "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
                                 "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
        const std::string answer = head + body;
        for (std::size_t sent = 0; sent < answer.size();) {
            // MSG_NOSIGNAL turns a vanished client into an error instead of a SIGPIPE that would
            // end the test process.
            auto n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::close(client);
    }
}

} // namespace e2e

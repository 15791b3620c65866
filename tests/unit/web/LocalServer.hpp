/*
 * Runs a small asynchronous HTTP/1.1 responder on its own thread, so a test can point an engine at
 * port() and read back what arrived. The constructor opens the socket and queues the first accept
 * before the thread exists; from then on the handlers run on that thread. They share the request
 * list and the connection count with the test under mutex_, and the destructor stops the loop and
 * joins the thread.
 */
#pragma once

// A loopback HTTP server for the headless engine's tests: it records each
// request's head and answers with a fixed status and body, or holds the
// connection without answering.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <boost/asio.hpp>
#pragma GCC diagnostic pop

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalServer {
public:
    LocalServer(int status, std::string body, bool answer = true)
        : status_(status), body_(std::move(body)), answer_(answer) {
        acceptor_.open(boost::asio::ip::tcp::v4());
        // Port 0 lets the system pick a free port, so servers running at the same time don't
        // collide; port() reads back the chosen one.
        acceptor_.bind({boost::asio::ip::address_v4::loopback(), 0});
        acceptor_.listen();
        // Must come before the thread starts: ioc_.run() returns at once when no work is pending.
        accept();
        thread_ = std::thread([this] { ioc_.run(); });
    }
    ~LocalServer() {
        ioc_.stop();
        thread_.join();
    }

    int port() const { return acceptor_.local_endpoint().port(); }
    std::vector<std::string> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    int connections() const {
        std::lock_guard lock(mutex_);
        return connections_;
    }

private:
    struct Connection {
        explicit Connection(boost::asio::io_context& ioc) : socket(ioc) {}
        boost::asio::ip::tcp::socket socket;
        std::string buffer;
        std::string reply;
    };

    void accept() {
        auto c = std::make_shared<Connection>(ioc_);
        // The handlers capture c, which keeps the socket and its buffers alive until the last
        // pending operation ends.
        acceptor_.async_accept(c->socket, [this, c](boost::system::error_code ec) {
            if (ec) return;
            {
                std::lock_guard lock(mutex_);
                ++connections_;
            }
            boost::asio::async_read_until(c->socket, boost::asio::dynamic_buffer(c->buffer), "\r\n\r\n",
                                          [this, c](boost::system::error_code e, std::size_t n) {
                                              if (e) return;
                                              {
                                                  std::lock_guard lock(mutex_);
                                                  // async_read_until may read past the blank line, so
                                                  // only the first n bytes, the head with its
                                                  // delimiter, are kept.
                                                  requests_.push_back(c->buffer.substr(0, n));
                                              }
                                              if (answer_) respond(c);
                                              else held_.push_back(c);
                                          });
            accept();
        });
    }
    void respond(const std::shared_ptr<Connection>& c) {
        // The text is kept in the connection because async_write does not copy it. A body of "hi"
        // gives a Content-Length of 2.
        c->reply = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Length: " + std::to_string(body_.size()) +
                   "\r\nConnection: close\r\n\r\n" + body_;
        boost::asio::async_write(c->socket, boost::asio::buffer(c->reply), [c](boost::system::error_code, std::size_t) {
            boost::system::error_code ignored;
            c->socket.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ignored);
        });
    }

    int status_;
    std::string body_;
    bool answer_;
    boost::asio::io_context ioc_;
    boost::asio::ip::tcp::acceptor acceptor_{ioc_};
    std::vector<std::shared_ptr<Connection>> held_;  // server thread only
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    int connections_ = 0;
    std::thread thread_;
};

#pragma once

#include "platform/http/Response.hpp"
#include "platform/http/Router.hpp"

#include "platform/http/AsioHeaders.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace platform::http {

// Told when a connection opens and when it has gone, from any io thread.
class ConnectionObserver {
public:
    virtual ~ConnectionObserver() = default;
    virtual void connectionOpened() = 0;
    virtual void connectionClosed() = 0;
};

// Limits of one connection.
struct SessionLimits {
    std::chrono::steady_clock::duration requestTimeout = std::chrono::seconds(10);
    std::chrono::steady_clock::duration writeStallTimeout = std::chrono::seconds(30);
    std::uint32_t headerLimit = 8 * 1024;
    std::uint64_t bodyLimit = 64 * 1024;
};

// One connection: reads one request, answers it, closes. Owns itself through
// shared_from_this, so it lives exactly as long as an operation is pending.
// It lives on the io context (one thread) of the worker that accepted it.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(boost::asio::ip::tcp::socket socket, std::shared_ptr<const Router> router,
            std::shared_ptr<ConnectionObserver> observer, const SessionLimits& limits);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void start();

private:
    void doRead();
    void onRead(boost::beast::error_code ec);
    void answer(Response response);
    void doWrite();
    void awaitWritable();
    bool sendFromFile(int socketFd, ssize_t& written);
    void onTimeout(boost::beast::error_code ec);
    void finish();
    void release();

    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer timer_;
    std::shared_ptr<const Router> router_;
    std::shared_ptr<ConnectionObserver> observer_;
    SessionLimits limits_;
    boost::beast::flat_static_buffer<16 * 1024> buffer_;
    boost::beast::http::request_parser<boost::beast::http::string_body> parser_;

    Response response_;
    std::string head_;
    std::size_t headSent_ = 0;
    std::size_t bodySent_ = 0;
    bool useSendfile_ = true;
    bool counted_ = false;
    std::unique_ptr<char[]> readBuffer_;
};

} // namespace platform::http

#pragma once

#include "platform/http/EventLoop.hpp"
#include "platform/http/Response.hpp"
#include "platform/http/Router.hpp"

#include "platform/http/AsioHeaders.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace platform::http {

// Told when a connection opens and when it has gone, from any io thread.
class ConnectionObserver {
public:
    virtual ~ConnectionObserver() = default;
    virtual void connectionOpened() = 0;
    virtual void connectionClosed() = 0;
    // Whether an answered keep-alive connection may stay open, idle, for the
    // next request (not while the server is on its way to suspension).
    virtual bool keepsIdleConnections() const { return true; }
};

// Limits of one connection.
struct SessionLimits {
    std::chrono::steady_clock::duration requestTimeout = std::chrono::seconds(10);
    std::chrono::steady_clock::duration writeStallTimeout = std::chrono::seconds(30);
    std::uint32_t headerLimit = 8 * 1024;
    // After an answer sent before the whole request was read: how long and
    // how much of the rest is read and dropped before the socket closes.
    std::chrono::steady_clock::duration lingerTimeout = std::chrono::seconds(2);
    std::uint64_t lingerBytes = 1024 * 1024;
    // Keep-alive: a connection whose client does not ask to close stays open
    // after its answer, for at most idleTimeout until the next request
    // begins. Off: one answer per connection ("Connection: Close").
    bool keepAlive = false;
    std::chrono::steady_clock::duration idleTimeout = std::chrono::seconds(5);
};

// One connection: reads one request, answers it, closes; with keep-alive it
// reads the next request instead, until the client closes or stays idle for
// the idle timeout. Lives on the event loop (one thread) of the worker that
// accepted it and frees itself once the socket is closed. Each request must
// arrive whole within the request timeout from its first byte, and a reader
// that takes no bytes for the write stall timeout is dropped; the loop's
// sweep enforces all three.
class Session final : public TimedWatcher {
public:
    Session(int fd, EventLoop& loop, std::shared_ptr<const Router> router, std::shared_ptr<ConnectionObserver> observer,
            const SessionLimits& limits);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Serves what has arrived already; waits on the loop for the rest.
    void start();

    void onEvents(std::uint32_t events) override;
    void onDeadline() override;

private:
    ~Session();
    // After an answer: Next when the connection is kept and ready for the
    // next request; Done when it waits for the socket or has been closed
    // (and the session freed).
    enum class Step { Done, Next };

    void readSome();
    void startRequest();
    Step answer(Response response);
    void keepConnection();
    void awaitNextRequest();
    Step doWrite();
    bool waitFor(std::uint32_t events);
    bool pushQueued();
    void chooseBodyPath();
    ssize_t sendFile();
    bool bufferFilePiece();
    ssize_t sendGathered(std::uint64_t bodyLength);
    void startDraining();
    void drain();
    void finish();

    int fd_;
    EventLoop& loop_;
    std::shared_ptr<const Router> router_;
    std::shared_ptr<ConnectionObserver> observer_;
    SessionLimits limits_;
    std::uint32_t registered_ = 0;  // events the loop's set watches for this socket, 0: not in the set
    bool writing_ = false;
    bool noDelay_ = false;
    bool linger_ = false;
    bool draining_ = false;
    bool keepAlive_ = false;  // this answer leaves the connection open
    std::uint64_t drained_ = 0;
    boost::beast::flat_static_buffer<16 * 1024> buffer_;
    std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;

    Response response_;
    std::string head_;
    std::size_t headSent_ = 0;
    std::uint64_t bodySent_ = 0;
    bool useSendfile_ = false;
    bool corked_ = false;
    std::unique_ptr<char[]> readBuffer_;
    // Body bytes [pieceBegin_, pieceEnd_) of a file body, in readBuffer_.
    std::uint64_t pieceBegin_ = 0;
    std::uint64_t pieceEnd_ = 0;
};

} // namespace platform::http

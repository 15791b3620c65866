#pragma once

#include "platform/foundation/Result.hpp"
#include "platform/foundation/FileDescriptor.hpp"
#include "platform/http/AsioHeaders.hpp"
#include "platform/http/EventLoop.hpp"
#include "platform/http/Router.hpp"
#include "platform/http/Session.hpp"

#include <memory>
#include <vector>

namespace platform::http {

// One listening socket. Made only when it is bound and listening; otherwise
// open() hands back the error and nothing stays open. Each event loop
// accepts on its own, so a connection is served by the thread that accepted
// it, with no hand-over.
class Listener {
public:
    static Result<std::unique_ptr<Listener>> open(boost::asio::io_context& control,
                                                  const boost::asio::ip::tcp::endpoint& endpoint, int backlog);
    explicit Listener(FileDescriptor socket);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void run(const std::vector<EventLoop*>& workers, std::shared_ptr<const Router> router,
             std::shared_ptr<ConnectionObserver> observer, const SessionLimits& limits);
    // Stops accepting everywhere and closes the socket; returns once it is
    // closed. Must not run on a worker's thread; the workers must be running.
    void close();
    // Stops accepting and listening, the port kept bound (see the source);
    // on failure the socket is closed. listenAgain, then run, serve again.
    Result<void> pause();
    Result<void> listenAgain(int backlog);
    std::uint16_t port() const;

    class Worker;

private:
    void stopAccepting();
    bool setAddressReuse(bool on);

    FileDescriptor socket_;
    std::vector<std::unique_ptr<Worker>> workers_;
};

} // namespace platform::http

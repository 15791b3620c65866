#pragma once

#include "platform/foundation/Error.hpp"
#include "platform/http/Router.hpp"
#include "platform/http/Session.hpp"

#include "platform/http/AsioHeaders.hpp"

#include <memory>
#include <variant>

namespace platform::http {

// One listening socket and its accept loop. Made only when the socket is
// bound and listening; otherwise open() hands back the error and nothing.
class Listener : public std::enable_shared_from_this<Listener> {
public:
    using Executor = boost::asio::strand<boost::asio::io_context::executor_type>;

    // The acceptor and its handlers run on `control`; sessions get strands of
    // their own on `context`.
    static std::variant<std::shared_ptr<Listener>, Error> open(boost::asio::io_context& context, Executor control,
                                                               const boost::asio::ip::tcp::endpoint& endpoint,
                                                               int backlog);

    // Starts accepting; each connection becomes a Session.
    void run(std::shared_ptr<const Router> router, std::shared_ptr<ConnectionObserver> observer,
             SessionLimits limits, int pendingAccepts);
    // Must run on the control executor.
    void close();
    std::uint16_t port() const;

    Listener(boost::asio::io_context& context, boost::asio::ip::tcp::acceptor acceptor);

private:
    void doAccept();
    void onAccept(boost::beast::error_code ec, boost::asio::ip::tcp::socket socket);

    boost::asio::io_context& context_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::shared_ptr<const Router> router_;
    std::shared_ptr<ConnectionObserver> observer_;
    SessionLimits limits_;
};

} // namespace platform::http

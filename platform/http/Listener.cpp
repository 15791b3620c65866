#include "platform/http/Listener.hpp"

#include "platform/http/AsioHeaders.hpp"

namespace platform::http {
namespace asio = boost::asio;
using asio::ip::tcp;

std::variant<std::shared_ptr<Listener>, Error> Listener::open(asio::io_context& context, Executor control,
                                                              const tcp::endpoint& endpoint, int backlog) {
    tcp::acceptor acceptor(control);
    boost::system::error_code ec;
    std::string where = (endpoint.address().is_v6() ? "[" + endpoint.address().to_string() + "]"
                                                    : endpoint.address().to_string()) +
                        ":" + std::to_string(endpoint.port());
    auto fail = [&](const char* step) { return Error::fromErrorCode(ec, std::string(step) + " " + where); };

    if (acceptor.open(endpoint.protocol(), ec)) return fail("socket");
    if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec)) return fail("setsockopt");
    if (endpoint.address().is_v6() && acceptor.set_option(asio::ip::v6_only(true), ec)) return fail("setsockopt");
    if (acceptor.bind(endpoint, ec)) return fail("bind");
    if (acceptor.listen(backlog, ec)) return fail("listen");
    return std::make_shared<Listener>(context, std::move(acceptor));
}

Listener::Listener(asio::io_context& context, tcp::acceptor acceptor)
    : context_(context), acceptor_(std::move(acceptor)) {}

void Listener::run(std::shared_ptr<const Router> router, std::shared_ptr<ConnectionObserver> observer,
                   SessionLimits limits, int pendingAccepts) {
    router_ = std::move(router);
    observer_ = std::move(observer);
    limits_ = limits;
    // Several accepts wait at once so that a burst of connections is taken by
    // several io threads.
    for (int i = 0; i < pendingAccepts; ++i) doAccept();
}

void Listener::close() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
}

std::uint16_t Listener::port() const {
    boost::system::error_code ec;
    auto endpoint = acceptor_.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

void Listener::doAccept() {
    acceptor_.async_accept(asio::make_strand(context_),
                           [self = shared_from_this()](boost::beast::error_code ec, tcp::socket socket) {
                               self->onAccept(ec, std::move(socket));
                           });
}

void Listener::onAccept(boost::beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted || !acceptor_.is_open()) return;
    if (!ec) {
        // The session starts on its own strand, so the accept loop only accepts.
        auto executor = socket.get_executor();
        asio::post(executor, [session = std::make_shared<Session>(std::move(socket), router_, observer_, limits_)] {
            session->start();
        });
    }
    // Errors such as a full descriptor table end one accept, not the loop.
    doAccept();
}

} // namespace platform::http

#include "platform/http/Listener.hpp"

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include <future>

namespace platform::http {
namespace asio = boost::asio;
using asio::ip::tcp;

// The accept loop of one io thread. Every worker watches the listening
// socket through an epoll set of its own, registered with EPOLLEXCLUSIVE, so
// a new connection wakes one worker instead of all of them (all of them
// calling accept on one socket would queue on its lock). The set itself is
// what the worker's io context waits on.
class Listener::Worker : public std::enable_shared_from_this<Listener::Worker> {
public:
    Worker(asio::io_context& context, int listenFd, tcp protocol, std::shared_ptr<const Router> router,
           std::shared_ptr<ConnectionObserver> observer, const SessionLimits& limits)
        : context_(context),
          poller_(context),
          listenFd_(listenFd),
          protocol_(protocol),
          router_(std::move(router)),
          observer_(std::move(observer)),
          limits_(limits) {}

    bool open() {
        int set = ::epoll_create1(EPOLL_CLOEXEC);
        if (set < 0) return false;
        epoll_event event{};
        event.events = EPOLLIN | EPOLLEXCLUSIVE;
        event.data.fd = listenFd_;
        if (::epoll_ctl(set, EPOLL_CTL_ADD, listenFd_, &event) != 0) {
            event.events = EPOLLIN;  // a kernel without EPOLLEXCLUSIVE: every worker wakes
            if (::epoll_ctl(set, EPOLL_CTL_ADD, listenFd_, &event) != 0) {
                ::close(set);
                return false;
            }
        }
        boost::system::error_code ec;
        poller_.assign(set, ec);
        if (ec) ::close(set);
        return !ec;
    }

    void start() {
        asio::post(context_, [self = shared_from_this()] { self->acceptAll(); });
    }

    std::future<void> close() {
        auto done = std::make_shared<std::promise<void>>();
        auto result = done->get_future();
        asio::post(context_, [self = shared_from_this(), done] {
            self->closed_ = true;
            boost::system::error_code ignored;
            self->poller_.close(ignored);
            done->set_value();
        });
        return result;
    }

private:
    // Takes every pending connection first and only then serves them: the
    // listen queue is short (16), and a connection left in it while others
    // are served may find it full and wait a SYN retransmission (a second).
    void acceptAll() {
        if (closed_) return;
        std::size_t taken = 0;
        while (taken < pending_.size()) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                pending_[taken++] = fd;
            } else if (errno != EINTR && errno != ECONNABORTED && errno != EPROTO) {
                break;  // EAGAIN: none left; anything else (EMFILE ...): try on the next wake-up
            }
        }
        for (std::size_t i = 0; i < taken; ++i) serve(pending_[i]);
        if (taken == pending_.size()) {
            // More may be waiting; come back after the others queued here ran.
            asio::post(context_, [self = shared_from_this()] { self->acceptAll(); });
            return;
        }
        poller_.async_wait(asio::posix::descriptor_base::wait_read,
                           [self = shared_from_this()](boost::system::error_code ec) {
                               if (!ec) self->acceptAll();
                           });
    }

    void serve(int fd) {
        boost::system::error_code ec;
        tcp::socket socket(context_);
        socket.assign(protocol_, fd, ec);
        if (ec) {
            ::close(fd);
            return;
        }
        std::make_shared<Session>(std::move(socket), router_, observer_, limits_)->start();
    }

    asio::io_context& context_;
    asio::posix::stream_descriptor poller_;
    int listenFd_;
    tcp protocol_;
    std::shared_ptr<const Router> router_;
    std::shared_ptr<ConnectionObserver> observer_;
    SessionLimits limits_;
    bool closed_ = false;
    std::array<int, 64> pending_{};
};

std::variant<std::unique_ptr<Listener>, Error> Listener::open(asio::io_context& control, const tcp::endpoint& endpoint,
                                                              int backlog) {
    tcp::acceptor acceptor(control);
    boost::system::error_code ec;
    std::string where = (endpoint.address().is_v6() ? "[" + endpoint.address().to_string() + "]"
                                                    : endpoint.address().to_string()) +
                        ":" + std::to_string(endpoint.port());
    auto fail = [&](const char* step) { return Error::fromErrorCode(ec, std::string(step) + " " + where); };

    if (acceptor.open(endpoint.protocol(), ec)) return fail("socket");
    // Child processes (a web engine's helpers) must not inherit the socket and
    // keep the port after the server let it go.
    ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
    if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec)) return fail("setsockopt");
    if (endpoint.address().is_v6() && acceptor.set_option(asio::ip::v6_only(true), ec)) return fail("setsockopt");
    if (acceptor.bind(endpoint, ec)) return fail("bind");
    if (acceptor.listen(backlog, ec)) return fail("listen");
    return std::make_unique<Listener>(std::move(acceptor));
}

Listener::~Listener() { close(); }

void Listener::run(const std::vector<asio::io_context*>& workers, std::shared_ptr<const Router> router,
                   std::shared_ptr<ConnectionObserver> observer, const SessionLimits& limits) {
    const auto protocol = acceptor_.local_endpoint().protocol();
    boost::system::error_code ignored;
    acceptor_.native_non_blocking(true, ignored);
    for (auto* context : workers) {
        auto worker = std::make_shared<Worker>(*context, acceptor_.native_handle(), protocol, router, observer, limits);
        if (worker->open()) workers_.push_back(std::move(worker));
    }
    for (auto& worker : workers_) worker->start();
}

void Listener::close() {
    std::vector<std::future<void>> closing;
    for (auto& worker : workers_) closing.push_back(worker->close());
    for (auto& done : closing) done.wait();
    workers_.clear();
    // Only now, with no worker left using it, may the descriptor go.
    boost::system::error_code ignored;
    acceptor_.close(ignored);
}

std::uint16_t Listener::port() const {
    boost::system::error_code ec;
    auto endpoint = acceptor_.local_endpoint(ec);
    return ec ? 0 : endpoint.port();
}

} // namespace platform::http

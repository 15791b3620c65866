#include "platform/http/Listener.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include <future>
#include <sstream>

namespace platform::http {
namespace asio = boost::asio;
using asio::ip::tcp;

// The accept side of one event loop. Every loop watches the listening socket
// in its own epoll set with EPOLLEXCLUSIVE, so a new connection wakes one
// worker instead of all of them (all of them calling accept on one socket
// would queue on its lock). Level-triggered: connections left over after a
// batch wake the loop again.
class Listener::Worker final : public TimedWatcher {
public:
    Worker(EventLoop& loop, int listenFd, std::shared_ptr<const Router> router,
           std::shared_ptr<ConnectionObserver> observer, const SessionLimits& limits)
        : loop_(loop), listenFd_(listenFd), router_(std::move(router)), observer_(std::move(observer)), limits_(limits) {}

    // Registers on the loop's thread; false when the set refuses the socket.
    std::future<bool> start() {
        auto done = std::make_shared<std::promise<bool>>();
        auto result = done->get_future();
        loop_.post([this, done] {
            epoll_event event{};
            event.events = EPOLLIN | EPOLLEXCLUSIVE;
            event.data.ptr = static_cast<EventWatcher*>(this);
            if (::epoll_ctl(loop_.epollFd(), EPOLL_CTL_ADD, listenFd_, &event) != 0) {
                event.events = EPOLLIN;  // a kernel without EPOLLEXCLUSIVE: every worker wakes
                registered_ = ::epoll_ctl(loop_.epollFd(), EPOLL_CTL_ADD, listenFd_, &event) == 0;
            } else {
                registered_ = true;
            }
            done->set_value(registered_);
        });
        return result;
    }

    // Deregisters on the loop's thread. Tasks run after the loop's batch of
    // events, so once this is done no event will name the worker again.
    std::future<void> close() {
        auto done = std::make_shared<std::promise<void>>();
        auto result = done->get_future();
        loop_.post([this, done] {
            if (registered_ && !paused_) ::epoll_ctl(loop_.epollFd(), EPOLL_CTL_DEL, listenFd_, nullptr);
            loop_.untrack(this);
            registered_ = false;
            paused_ = false;
            done->set_value();
        });
        return result;
    }

    // Takes every pending connection first and only then serves them: the
    // listen queue is short (16), and a connection left in it while others
    // are served may find it full and wait a SYN retransmission (a second).
    void onEvents(std::uint32_t) override {
        if (!registered_ || paused_) return;
        std::size_t taken = 0;
        while (taken < pending_.size()) {
            int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd >= 0) {
                pending_[taken++] = fd;
            } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                pause();
                break;
            } else if (errno != EINTR && errno != ECONNABORTED && errno != EPROTO) {
                break;  // EAGAIN: none left; anything else: try on the next wake-up
            }
        }
        for (std::size_t i = 0; i < taken; ++i) {
            (new Session(pending_[i], loop_, router_, observer_, limits_))->start();
        }
    }

    // Back in the set once the back-off is over; the loop's sweep notices
    // the deadline, so the pause lasts between kBackoff and kBackoff plus
    // one sweep period.
    void onDeadline() override {
        if (!registered_ || !paused_) return;
        epoll_event event{};
        event.events = EPOLLIN | EPOLLEXCLUSIVE;
        event.data.ptr = static_cast<EventWatcher*>(this);
        if (::epoll_ctl(loop_.epollFd(), EPOLL_CTL_ADD, listenFd_, &event) != 0) {
            event.events = EPOLLIN;
            if (::epoll_ctl(loop_.epollFd(), EPOLL_CTL_ADD, listenFd_, &event) != 0) {
                // Still refused: try again after another back-off.
                deadline = std::chrono::steady_clock::now() + kBackoff;
                loop_.track(this);
                return;
            }
        }
        paused_ = false;
    }

private:
    static constexpr std::chrono::milliseconds kBackoff{100};

    // Out of descriptors (or memory): the connection stays queued, and the
    // level-triggered socket would wake the loop again at once and spin until
    // some are freed. It leaves this loop's set for a while instead.
    void pause() {
        if (::epoll_ctl(loop_.epollFd(), EPOLL_CTL_DEL, listenFd_, nullptr) != 0) return;
        paused_ = true;
        deadline = std::chrono::steady_clock::now() + kBackoff;
        loop_.track(this);
    }

    EventLoop& loop_;
    int listenFd_;
    std::shared_ptr<const Router> router_;
    std::shared_ptr<ConnectionObserver> observer_;
    SessionLimits limits_;
    bool registered_ = false;  // loop thread only
    bool paused_ = false;      // loop thread only: out of the set for a back-off
    std::array<int, 64> pending_{};
};

Result<std::unique_ptr<Listener>> Listener::open(asio::io_context& control, const tcp::endpoint& requested,
                                                 int backlog) {
    // A socket bound to a port the kernel chose gives the port back when it
    // stops listening (see pause). So port 0 is resolved first, by a probe
    // that holds the port, with address reuse, until the real socket is bound.
    tcp::endpoint endpoint = requested;
    tcp::acceptor probe(control);
    if (endpoint.port() == 0) {
        boost::system::error_code ignored;
        probe.open(endpoint.protocol(), ignored);
        probe.set_option(tcp::acceptor::reuse_address(true), ignored);
        if (endpoint.address().is_v6()) probe.set_option(asio::ip::v6_only(true), ignored);
        probe.bind(endpoint, ignored);
        if (!ignored) endpoint.port(probe.local_endpoint(ignored).port());
    }
    tcp::acceptor acceptor(control);
    boost::system::error_code ec;
    // Asio's own text: "[::1]:64000" for IPv6. (Concatenating brackets by hand
    // trips a false -Wrestrict in GCC 12 at -O3.)
    std::ostringstream whereText;
    whereText << endpoint;
    std::string where = whereText.str();
    auto fail = [&](const char* step) { return Error::fromErrorCode(ec, std::string(step) + " " + where); };

    if (acceptor.open(endpoint.protocol(), ec)) return fail("socket");
    // Child processes (a web engine's helpers) must not inherit the socket and
    // keep the port after the server let it go.
    ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
    if (acceptor.set_option(tcp::acceptor::reuse_address(true), ec)) return fail("setsockopt");
    if (endpoint.address().is_v6() && acceptor.set_option(asio::ip::v6_only(true), ec)) return fail("setsockopt");
    if (acceptor.bind(endpoint, ec)) return fail("bind");
    if (probe.is_open()) probe.close(ec);
    if (acceptor.listen(backlog, ec)) return fail("listen");
    // Out of Asio's hands from here: its reactor watches every socket it
    // holds, and the control thread would wake for each new connection.
    FileDescriptor socket(acceptor.release(ec));
    if (ec) return fail("release");
    return std::make_unique<Listener>(std::move(socket));
}

Listener::Listener(FileDescriptor socket) : socket_(std::move(socket)) {}

Listener::~Listener() { close(); }

void Listener::run(const std::vector<EventLoop*>& workers, std::shared_ptr<const Router> router,
                   std::shared_ptr<ConnectionObserver> observer, const SessionLimits& limits) {
    ::fcntl(socket_.get(), F_SETFL, ::fcntl(socket_.get(), F_GETFL) | O_NONBLOCK);
    std::vector<std::future<bool>> started;
    for (auto* loop : workers) {
        workers_.push_back(std::make_unique<Worker>(*loop, socket_.get(), router, observer, limits));
        started.push_back(workers_.back()->start());
    }
    for (auto& done : started) done.wait();
}

void Listener::stopAccepting() {
    std::vector<std::future<void>> closing;
    for (auto& worker : workers_) closing.push_back(worker->close());
    for (auto& done : closing) done.wait();
    workers_.clear();
}

void Listener::close() {
    stopAccepting();
    // Only now, with no worker left using it, may the descriptor go.
    socket_.reset();
}

// shutdown(2) of a listening socket ends its listening (the connections
// queued and those still arriving are refused) but leaves it bound: the port
// stays this process's. Address reuse goes first: a bound socket that is not
// listening keeps every other socket from binding the port, whatever reuse
// options that one sets, only while it does not allow reuse itself.
Result<void> Listener::pause() {
    stopAccepting();
    if (!socket_) return Error::posix(EBADF, "shutdown");
    if (!setAddressReuse(false) || ::shutdown(socket_.get(), SHUT_RDWR) != 0) {
        Error error = Error::posix(errno, "shutdown");
        socket_.reset();
        return error;
    }
    return {};
}

// Listening checks the port again, and connections of the last minute that
// wait out TIME_WAIT on it stand in the way of a socket without address
// reuse; only then is reuse allowed for the call. While listening it stays
// allowed: the connections accepted inherit it, and so must their TIME_WAIT
// remains for the next time the socket listens again.
Result<void> Listener::listenAgain(int backlog) {
    if (!socket_) return Error::posix(EBADF, "listen");
    if (::listen(socket_.get(), backlog) != 0) {
        if (errno != EADDRINUSE || !setAddressReuse(true) || ::listen(socket_.get(), backlog) != 0) {
            const int error = errno;
            setAddressReuse(false);
            return Error::posix(error, "listen");
        }
    }
    setAddressReuse(true);
    return {};
}

bool Listener::setAddressReuse(bool on) {
    const int value = on ? 1 : 0;
    return ::setsockopt(socket_.get(), SOL_SOCKET, SO_REUSEADDR, &value, sizeof value) == 0;
}

std::uint16_t Listener::port() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (!socket_ || ::getsockname(socket_.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    return 0;
}

} // namespace platform::http

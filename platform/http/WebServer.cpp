#include "platform/http/WebServer.hpp"

#include "platform/http/EventLoop.hpp"
#include "platform/http/LaunchToken.hpp"
#include "platform/http/Listener.hpp"
#include "platform/http/Router.hpp"

#include "platform/http/AsioHeaders.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace platform::http {
namespace asio = boost::asio;
using asio::ip::tcp;
namespace {

constexpr int kBacklog = 16;
constexpr auto kBackgroundIdle = std::chrono::seconds(1);

// More workers than this lose throughput on short connections: every accept
// of a new connection takes the socket lock the other workers' accepts and
// the kernel's delivery are queued on (measured with bench/http: 4 workers
// serve about 2.5 times as many Connection: close requests as 15).
constexpr int kMaxWorkers = 4;

// One worker per usable core, at least two, at most kMaxWorkers.
int ioThreadCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int cpus = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set)
                                                           : static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cpus, 2, kMaxWorkers);
}

// Counts open connections from any io thread; tells the server when the
// count falls to zero.
class ConnectionCounter final : public ConnectionObserver {
public:
    std::function<void()> onIdle;  // set once before the first connection
    void connectionOpened() override {
        opened_.fetch_add(1, std::memory_order_relaxed);
        open_.fetch_add(1, std::memory_order_acq_rel);
    }
    void connectionClosed() override {
        if (open_.fetch_sub(1, std::memory_order_acq_rel) == 1 && onIdle) onIdle();
    }
    int open() const { return open_.load(std::memory_order_acquire); }
    std::uint64_t openedSoFar() const { return opened_.load(std::memory_order_relaxed); }
    bool keepsIdleConnections() const override { return keepIdle_.load(std::memory_order_acquire); }
    void setKeepsIdleConnections(bool keep) { keepIdle_.store(keep, std::memory_order_release); }

private:
    std::atomic<bool> keepIdle_{true};
    std::atomic<int> open_{0};
    std::atomic<std::uint64_t> opened_{0};
};

} // namespace

// The control context (one thread) keeps the listening state, in order;
// each worker event loop (one thread each) accepts and serves connections.
class WebServer::Core : public std::enable_shared_from_this<Core> {
public:
    Core() : idleTimer_(control_), counter_(std::make_shared<ConnectionCounter>()) {
        for (int i = 0, n = ioThreadCount(); i < n; ++i) workers_.push_back(std::make_unique<EventLoop>());
    }

    void launch() {
        std::weak_ptr<Core> weak = weak_from_this();
        counter_->onIdle = [weak] {
            if (auto core = weak.lock(); core && core->suspendPending_.load()) {
                asio::post(core->control_, [core] { core->connectionsIdle(); });
            }
        };
        threads_.emplace_back([this] {
            auto work = asio::make_work_guard(control_);
            control_.run();
        });
        for (auto& worker : workers_) worker->start();
    }

    void shutdown() {
        runSync([this] {
            closeListeners();
            idleTimer_.cancel();
        });
        // Connections still open close as their loops end.
        for (auto& worker : workers_) worker->stop();
        control_.stop();
        for (auto& thread : threads_) thread.join();
        threads_.clear();
    }

    // Runs f on the control thread and waits for its result.
    template <class F>
    auto runSync(F f) -> decltype(f()) {
        if (control_.get_executor().running_in_this_thread()) return f();
        std::packaged_task<decltype(f())()> task(std::move(f));
        auto result = task.get_future();
        asio::post(control_, [&task] { task(); });
        return result.get();
    }

    // Everything below runs on the control executor.

    void addHandler(DirectoryHandler handler) { router_.add(std::move(handler)); }
    bool setContentSecurityPolicy(std::string_view policy) { return router_.setContentSecurityPolicy(policy); }
    void setLimits(const SessionLimits& limits) { limits_ = limits; }
    void setKeepAlive(bool keepAlive) { limits_.keepAlive = keepAlive; }

    Result<void> start(std::uint16_t port, bool loopback) {
        if (state_ != State::Created) return Error("WebServer", EALREADY, "The server is already running");
        loopback_ = loopback;
        if (background_) {
            // Launched into the background: the first foreground listens.
            state_ = State::Suspended;
            port_ = port;
            noteOwnPort(port);
            running_ = true;
            return {};
        }
        if (auto listening = listen(port); !listening) return listening;
        state_ = State::Listening;
        return {};
    }

    void stop() {
        closeListeners();
        idleTimer_.cancel();
        suspendPending_ = false;
        state_ = State::Created;
        port_ = 0;
        running_ = false;
    }

    void enterBackground() {
        background_ = true;
        if (state_ != State::Listening) return;
        suspendPending_ = true;
        // Kept connections waiting for a next request do not hold the
        // suspension off: they close now, and those still answering close
        // after their answer.
        counter_->setKeepsIdleConnections(false);
        for (auto& worker : workers_) worker->post([loop = worker.get()] { loop->closeIdle(); });
        if (counter_->open() == 0) {
            suspend();
        }
        // Otherwise the counter reports when the last connection has gone.
    }

    void enterForeground() {
        background_ = false;
        suspendPending_ = false;
        counter_->setKeepsIdleConnections(true);
        idleTimer_.cancel();
        if (state_ == State::Suspended) {
            if (resume()) state_ = State::Listening;
            // A failed restart stays suspended until the next foreground.
        }
    }

    void setBackground(bool inBackground) { background_ = inBackground; }

    // Read from any thread.
    std::atomic<std::uint16_t> port_{0};
    std::atomic<std::uint16_t> listeningPort_{0};
    std::atomic<bool> running_{false};
    std::shared_ptr<ConnectionCounter> counter() const { return counter_; }

private:
    enum class State { Created, Listening, Suspended };

    Result<void> listen(std::uint16_t port) {
        std::vector<std::unique_ptr<Listener>> opened;
        for (const auto& address : addresses()) {
            auto listener = Listener::open(control_, tcp::endpoint(address, port), kBacklog);
            if (!listener) return listener.error();  // the ones opened close as they go
            opened.push_back(std::move(listener).value());
            // Port 0: the other address takes the port the first one got.
            port = opened.back()->port();
        }
        listeners_ = std::move(opened);
        serve(port);
        return {};
    }

    // Back from the background: the sockets kept bound listen again. A
    // launch into the background has none yet and opens them now.
    Result<void> resume() {
        if (listeners_.empty()) return listen(port_.load());
        for (std::size_t i = 0; i < listeners_.size(); ++i) {
            if (auto listening = listeners_[i]->listenAgain(kBacklog); !listening) {
                // As in suspend: a socket that cannot be paused again is
                // closed, and the next foreground opens all of them afresh.
                bool kept = true;
                for (std::size_t j = 0; j < i; ++j) kept = listeners_[j]->pause().ok() && kept;
                if (!kept) listeners_.clear();
                return listening;
            }
        }
        serve(port_.load());
        return {};
    }

    // The workers accept on every listener, with a router that answers for port.
    void serve(std::uint16_t port) {
        Router router = router_;
        router.setPort(port);
        auto snapshot = std::make_shared<const Router>(std::move(router));
        std::vector<EventLoop*> workers;
        auto shortest = std::min(limits_.requestTimeout, limits_.writeStallTimeout);
        if (limits_.keepAlive) shortest = std::min(shortest, limits_.idleTimeout);
        const auto period = std::clamp<std::chrono::steady_clock::duration>(shortest / 4, std::chrono::milliseconds(10),
                                                                            std::chrono::seconds(1));
        for (auto& worker : workers_) {
            workers.push_back(worker.get());
            worker->post([loop = worker.get(), period] { loop->setSweepPeriod(period); });
        }
        noteOwnPort(port);
        for (auto& listener : listeners_) listener->run(workers, snapshot, counter_, limits_);
        port_ = port;
        listeningPort_ = port;
        running_ = true;
    }

    std::vector<asio::ip::address> addresses() const {
        if (loopback_) return {asio::ip::address_v4::loopback(), asio::ip::address_v6::loopback()};
        return {asio::ip::address_v4::any(), asio::ip::address_v6::any()};
    }

    void closeListeners() {
        for (auto& listener : listeners_) listener->close();
        listeners_.clear();
        listeningPort_ = 0;
    }

    // The sockets stay bound, so the port stays ours: another program that
    // took it meanwhile would be served the main view's next load. A socket
    // that could not be paused is closed, and the next foreground opens all
    // of them afresh.
    void suspend() {
        bool kept = true;
        for (auto& listener : listeners_) kept = listener->pause().ok() && kept;
        if (!kept) listeners_.clear();
        listeningPort_ = 0;
        suspendPending_ = false;
        state_ = State::Suspended;
    }

    void connectionsIdle() {
        if (!suspendPending_ || counter_->open() != 0) return;
        const std::uint64_t mark = counter_->openedSoFar();
        idleTimer_.expires_after(kBackgroundIdle);
        idleTimer_.async_wait([weak = weak_from_this(), mark](boost::system::error_code ec) {
            auto core = weak.lock();
            if (ec || !core) return;
            // Only a full second with no connection at all counts.
            if (core->suspendPending_ && core->counter_->open() == 0 && core->counter_->openedSoFar() == mark) {
                core->suspend();
            }
        });
    }

    asio::io_context control_{1};
    std::vector<std::unique_ptr<EventLoop>> workers_;
    asio::steady_timer idleTimer_;
    std::vector<std::thread> threads_;
    std::shared_ptr<ConnectionCounter> counter_;

    Router router_;
    SessionLimits limits_;
    std::vector<std::unique_ptr<Listener>> listeners_;
    State state_ = State::Created;
    bool loopback_ = true;
    bool background_ = false;
    std::atomic<bool> suspendPending_{false};
};

std::shared_ptr<WebServer> WebServer::create() {
    auto core = std::make_shared<Core>();
    core->launch();
    return std::make_shared<WebServer>(std::move(core));
}

WebServer::WebServer(std::shared_ptr<Core> core) : core_(std::move(core)) {}

WebServer::~WebServer() { core_->shutdown(); }

void WebServer::addGETHandlerForBasePath(std::string basePath, std::string directoryPath, std::string indexFilename,
                                         int cacheAge, bool allowRangeRequests, ServingRules rules) {
    DirectoryHandler handler(std::move(basePath), std::move(directoryPath), std::move(indexFilename), cacheAge,
                             allowRangeRequests);
    handler.setRules(std::move(rules));
    handler.setHidesDotNames(hideDotNames_);
    core_->runSync([&] { core_->addHandler(std::move(handler)); });
}

Result<void> WebServer::startWithPort(std::uint16_t port, bool bindToLocalhost) {
    return core_->runSync([&] { return core_->start(port, bindToLocalhost); });
}

void WebServer::stop() {
    core_->runSync([&] { core_->stop(); });
}

std::string WebServer::serverURL() const {
    std::uint16_t port = core_->listeningPort_.load();
    return port == 0 ? std::string() : "http://localhost:" + std::to_string(port) + "/";
}

std::uint16_t WebServer::port() const { return core_->port_.load(); }
bool WebServer::isRunning() const { return core_->running_.load(); }
bool WebServer::isListening() const { return core_->listeningPort_.load() != 0; }
int WebServer::openConnections() const { return core_->counter()->open(); }

void WebServer::applicationDidEnterBackground() {
    core_->runSync([&] { core_->enterBackground(); });
}
void WebServer::applicationWillEnterForeground() {
    core_->runSync([&] { core_->enterForeground(); });
}
void WebServer::setApplicationInBackground(bool inBackground) {
    core_->runSync([&] { core_->setBackground(inBackground); });
}
void WebServer::setSessionLimits(const SessionLimits& limits) {
    core_->runSync([&] { core_->setLimits(limits); });
}
bool WebServer::setContentSecurityPolicy(std::string_view policy) {
    return core_->runSync([&] { return core_->setContentSecurityPolicy(policy); });
}
void WebServer::setKeepAlive(bool keepAlive) {
    core_->runSync([&] { core_->setKeepAlive(keepAlive); });
}

} // namespace platform::http

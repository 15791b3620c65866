// Background and foreground: listening stops, waits for open connections, resumes on the same port.
#include "HttpTestSupport.hpp"

#include "platform/foundation/Log.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// rfind with position 0 looks only at the start of the reply, so this is a prefix test. An empty
// reply or another status gives false.
bool answers(std::uint16_t port) {
    return httptest::rawExchange(port, "GET /index.html HTTP/1.1\r\n" + httptest::hostField(port) + "\r\n", 2000).rfind("HTTP/1.1 200", 0) == 0;
}
// True only when both connects fail, so a server that closed one address family and still listens
// on the other is not taken as stopped. Probes that do connect are closed at once, because a
// connection left open would hold up the server's next move to the background.
bool refused(std::uint16_t port) {
    int fd = httptest::connectTo(port);
    if (fd >= 0) ::close(fd);
    int fd6 = httptest::connectTo(port, "::1");
    if (fd6 >= 0) ::close(fd6);
    return fd < 0 && fd6 < 0;
}

// Takes a port on 127.0.0.1 while alive.
struct PortHolder {
    // Is -1 when the port could not be taken. Tests check this before they rely on the port being
    // held.
    int fd;
    explicit PortHolder(std::uint16_t port) : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Without this, leftovers in TIME_WAIT from connections the server has just closed could
        // make the bind fail although nobody listens on the port any more.
        int reuse = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        // Listening matters as well as binding: on Linux, two sockets that both set SO_REUSEADDR
        // can share an address as long as neither of them listens.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 1) != 0) {
            ::close(fd);
            // Keeps the destructor from closing a descriptor number that may by then belong to
            // something else.
            fd = -1;
        }
    }
    ~PortHolder() {
        if (fd >= 0) ::close(fd);
    }
};

// errno of binding a fresh socket to address:port with the given options, 0 when it binds.
int bindError(int family, const char* address, std::uint16_t port, bool v6Only, bool reuseAddress, bool reusePort) {
    int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Both are ints, so sizeof on is also the right size when the address of off is passed below.
    const int on = 1, off = 0;
    if (reuseAddress) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (reusePort) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
    int rc = -1;
    // IPV6_V6ONLY has to be set before the bind. When it is off, a bind to :: claims the port for
    // IPv4 too and so can also collide with a socket on 127.0.0.1.
    if (family == AF_INET6) {
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, v6Only ? &on : &off, sizeof on);
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(port);
        ::inet_pton(AF_INET6, address, &sa.sin6_addr);
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } else {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        rc = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    // errno is saved before close, which may overwrite it.
    int error = rc == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

// Gives each test its own populated folder and a server already listening on it.
class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override {
        httptest::populate(tree);
        server = httptest::startedServer(tree.root());
        // Kept apart from the server so that tests can compare it with what the server reports
        // after it was suspended.
        port = server->port();
    }
    // Declared before the server, so it is destroyed after it and the folder outlives the server's
    // use of it.
    httptest::ContentTree tree;
    std::shared_ptr<platform::http::WebServer> server;
    std::uint16_t port = 0;
};

} // namespace

TEST_F(LifecycleTest, BackgroundWithNoConnectionStopsAtOnceAndForegroundResumes) {
    ASSERT_TRUE(answers(port));
    server->applicationDidEnterBackground();
    // Suspended is a state of its own: the server still counts as running and keeps its port
    // number, but it does not listen and has no URL. Callers that need an address must look at
    // serverURL or isListening, not at isRunning.
    EXPECT_FALSE(server->isListening());
    EXPECT_TRUE(server->isRunning());
    EXPECT_EQ(server->serverURL(), "");
    EXPECT_EQ(server->port(), port);
    EXPECT_TRUE(refused(port));

    server->applicationWillEnterForeground();
    EXPECT_TRUE(server->isListening());
    EXPECT_EQ(server->serverURL(), "http://localhost:" + std::to_string(port) + "/");
    EXPECT_TRUE(answers(port));

    // The cycle repeats.
    server->applicationDidEnterBackground();
    EXPECT_TRUE(refused(port));
    server->applicationWillEnterForeground();
    EXPECT_TRUE(answers(port));
}

TEST_F(LifecycleTest, BackgroundWaitsForASecondWithoutConnections) {
    // A bare connection that sends no request is enough to count as open.
    int open = httptest::connectTo(port);
    ASSERT_GE(open, 0);
    // Gives the server time to accept the connection. Without the pause it might see no connection
    // at all and stop at once.
    std::this_thread::sleep_for(50ms);
    server->applicationDidEnterBackground();
    EXPECT_TRUE(server->isListening());
    EXPECT_TRUE(answers(port));  // still serving while a connection is open

    ::close(open);
    // Taken after the close, so the measured wait does not include time in which the connection
    // was still open.
    auto closedAt = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(500ms);
    // Half a second after the close the idle second is not over, so the sockets must still be
    // there.
    EXPECT_TRUE(server->isListening());
    // Nothing calls the server in this loop except the query, so the stop has to come from its own
    // timer. The 5 s limit turns a server that never stops into a failure instead of a hang.
    while (server->isListening() && std::chrono::steady_clock::now() - closedAt < 5s) {
        std::this_thread::sleep_for(20ms);
    }
    auto waited = std::chrono::steady_clock::now() - closedAt;
    EXPECT_FALSE(server->isListening());
    EXPECT_GE(waited, 1s);
    // The upper bound leaves 1.5 s beyond the idle second for the 20 ms polling and a busy
    // machine.
    EXPECT_LT(waited, 2500ms);
    EXPECT_TRUE(refused(port));
    server->applicationWillEnterForeground();
    EXPECT_TRUE(answers(port));
}

// The connection closes at 0 ms, the foreground comes at about 300 ms and the check at about 1500
// ms. By then the idle second has passed, so a stop that was still pending after the foreground
// would show.
TEST_F(LifecycleTest, ForegroundBeforeTheIdleSecondKeepsListening) {
    int open = httptest::connectTo(port);
    std::this_thread::sleep_for(50ms);
    server->applicationDidEnterBackground();
    ::close(open);
    std::this_thread::sleep_for(300ms);
    server->applicationWillEnterForeground();
    std::this_thread::sleep_for(1200ms);
    EXPECT_TRUE(server->isListening());
    EXPECT_TRUE(answers(port));
}

// Another program must not take the port while the app is in the background:
// the main view's next load would be served its pages at the app's origin.
TEST_F(LifecycleTest, SuspendedServerKeepsItsPortFromEveryOtherSocket) {
    // Starts after SetUp, so the lines of the server's own start are not in it and the final check
    // can ask for none at all.
    platform::log::Capture capture;
    struct Bind {
        const char* name;
        int family;
        const char* address;
        bool v6Only, reuseAddress, reusePort;
    };
    // The three flags are v6Only, reuseAddress and reusePort. The options are tried alone and
    // together because the kernel treats them differently when it decides whether two sockets may
    // share a port, and the wildcard addresses are included because they overlap with the loopback
    // ones.
    const std::vector<Bind> binds = {
        {"127.0.0.1 reuse-address", AF_INET, "127.0.0.1", false, true, false},
        {"127.0.0.1 reuse-port", AF_INET, "127.0.0.1", false, false, true},
        {"127.0.0.1 both", AF_INET, "127.0.0.1", false, true, true},
        {"0.0.0.0 both", AF_INET, "0.0.0.0", false, true, true},
        {"::1 reuse-address", AF_INET6, "::1", true, true, false},
        {"::1 reuse-port", AF_INET6, "::1", true, false, true},
        {":: v6-only both", AF_INET6, "::", true, true, true},
        {":: dual-stack both", AF_INET6, "::", false, true, true},
    };
    // The second round shows that the port is held again after a resume, not just after the first
    // suspension.
    for (int cycle = 0; cycle < 2; ++cycle) {
        server->applicationDidEnterBackground();
        ASSERT_FALSE(server->isListening());
        EXPECT_TRUE(refused(port));
        for (const auto& b : binds) {
            // Together with refused above, this pins down the suspended state: nobody can connect,
            // yet the port is not free for others to bind.
            EXPECT_EQ(bindError(b.family, b.address, port, b.v6Only, b.reuseAddress, b.reusePort), EADDRINUSE)
                << b.name << ", cycle " << cycle;
        }
        server->applicationWillEnterForeground();
        EXPECT_TRUE(server->isListening());
        EXPECT_EQ(server->port(), port);
        EXPECT_TRUE(answers(port));
    }
    EXPECT_TRUE(capture.systemLines().empty());
}

TEST(LifecycleLaunch, StartInTheBackgroundListensOnFirstForeground) {
    httptest::ContentTree tree;
    httptest::populate(tree);
    auto server = platform::http::WebServer::create();
    server->addGETHandlerForBasePath("/", tree.root().string(), "index.html", 3600, true);
    // Has to come before startWithPort, which otherwise would listen straight away.
    server->setApplicationInBackground(true);
    // Find a port that is free now, then start on it without listening.
    auto probe = httptest::startedServer(tree.root());
    std::uint16_t port = probe->port();
    // The probe must be gone before the start, or it would still be the one answering on this port
    // and refused below would fail.
    probe.reset();
    // Success here means that the start was accepted, not that the port was bound; an empty
    // serverURL tells the two apart.
    EXPECT_TRUE(server->startWithPort(port, true));
    EXPECT_TRUE(server->isRunning());
    EXPECT_FALSE(server->isListening());
    EXPECT_EQ(server->serverURL(), "");
    EXPECT_TRUE(refused(port));
    server->applicationWillEnterForeground();
    EXPECT_TRUE(server->isListening());
    EXPECT_TRUE(answers(port));
}

TEST(LifecycleLaunch, ForegroundWithThePortTakenStaysSuspendedSilently) {
    httptest::ContentTree tree;
    httptest::populate(tree);
    auto probe = httptest::startedServer(tree.root());
    std::uint16_t port = probe->port();
    probe.reset();
    platform::log::Capture capture;
    auto server = platform::http::WebServer::create();
    server->addGETHandlerForBasePath("/", tree.root().string(), "index.html", 3600, true);
    server->setApplicationInBackground(true);
    ASSERT_TRUE(server->startWithPort(port, true));  // a launch into the background binds nothing yet
    {
        // Lives in a block of its own so that its destructor frees the port before the second
        // foreground.
        PortHolder holder(port);
        ASSERT_GE(holder.fd, 0);
        // The failed bind is reported only through isListening and serverURL. The server remains
        // suspended and can try again.
        server->applicationWillEnterForeground();
        EXPECT_FALSE(server->isListening());
        EXPECT_EQ(server->serverURL(), "");
        // Returns to the background first, so that the next foreground is a full transition and
        // not a repeated call.
        server->applicationDidEnterBackground();
    }
    server->applicationWillEnterForeground();
    EXPECT_TRUE(server->isListening());
    EXPECT_EQ(server->port(), port);
    EXPECT_TRUE(answers(port));
    // Covers the failed resume as well as the successful one; neither may write a system line.
    EXPECT_TRUE(capture.systemLines().empty());
}

TEST(LifecycleChildren, ChildProcessesDoNotKeepThePort) {
    // A child started while the server listens (as a web engine starts its
    // helpers) must not hold the listening sockets after the server closed them.
    httptest::ContentTree tree;
    httptest::populate(tree);
    auto server = httptest::startedServer(tree.root());
    std::uint16_t port = server->port();
    // The shell and its sleep inherit every descriptor that is not close-on-exec. One second is
    // meant to outlast the stop and both checks below, so a leaked listening socket would still be
    // open when they run.
    FILE* child = ::popen("sleep 1", "r");
    ASSERT_NE(child, nullptr);
    server->stop();
    EXPECT_TRUE(refused(port));
    // A stronger check than refused: the bind and listen also fail if some process merely keeps
    // the old socket open.
    PortHolder holder(port);
    EXPECT_GE(holder.fd, 0);
    ::pclose(child);
}

TEST(LifecycleStop, StopClosesBothSocketsAndAllowsAStartAgain) {
    httptest::ContentTree tree;
    httptest::populate(tree);
    auto server = httptest::startedServer(tree.root());
    std::uint16_t port = server->port();
    // A start on a running server returns false and leaves it as it is, even for the port it
    // already has.
    EXPECT_FALSE(server->startWithPort(port, true));  // already running
    server->stop();
    EXPECT_FALSE(server->isRunning());
    EXPECT_EQ(server->serverURL(), "");
    EXPECT_TRUE(refused(port));
    // No handler is added again before this start, so the 200 below also shows that handlers
    // survive a stop.
    EXPECT_TRUE(server->startWithPort(port, true));
    EXPECT_TRUE(answers(port));
}

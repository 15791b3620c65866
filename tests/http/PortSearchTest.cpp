// The start-up's port search, on the app's own port range and with real sockets.
#include "HttpTestSupport.hpp"

#include "app/AppDelegate.hpp"
#include "app/LocalWebServer.hpp"
#include "app/ServerPort.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/ui/Application.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using namespace app;

namespace {

// Takes a port on one loopback address while alive.
class Holder {
public:
    Holder(std::uint16_t port, bool v6) : fd_(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        int rc = -1;
        int reuse = 1;  // as the server does, so TIME_WAIT leftovers do not count
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
        if (v6) {
            sockaddr_in6 sa{};
            sa.sin6_family = AF_INET6;
            sa.sin6_port = htons(port);
            sa.sin6_addr = in6addr_loopback;
            int one = 1;
            ::setsockopt(fd_, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
            rc = ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        } else {
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(port);
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            rc = ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        }
        ok_ = rc == 0 && ::listen(fd_, 1) == 0;
    }
    ~Holder() { ::close(fd_); }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
};

std::vector<std::string> startAndCapture(AppDelegate& delegate, const std::string& path) {
    platform::log::Capture capture;
    delegate.startLocalWebServerWithContentPath(path);
    return capture.systemLines();
}

// The first port from `from` on that is free on both loopback addresses now.
// Other suites may hold the app's first ports for a while; the search must
// then skip exactly those.
std::uint16_t firstFreePort(std::uint32_t from) {
    for (std::uint32_t port = from; port <= app::kLastServerPort; ++port) {
        Holder v4(static_cast<std::uint16_t>(port), false), v6(static_cast<std::uint16_t>(port), true);
        if (v4.ok() && v6.ok()) return static_cast<std::uint16_t>(port);
    }
    return 0;
}

// Why a count of lines can be off: another process on the machine holds or
// takes ports of the app's range while the test runs.
std::string othersNote(const std::vector<std::string>& lines, std::uint16_t expected) {
    std::string note = "\nThis test needs the app's port range " + std::to_string(app::kFirstServerPort) + "-" +
                       std::to_string(app::kLastServerPort) + " to itself (run it under /work/tools/netns or free the ports; `ss -ltnp 'sport >= :" +
                       std::to_string(app::kFirstServerPort) + "'` shows who holds them).";
    if (expected > app::kFirstServerPort) {
        note += "\nPorts " + std::to_string(app::kFirstServerPort) + "-" + std::to_string(expected - 1) +
                " were already held by another process when the test began.";
    }
    note += "\nThe start-up wrote:";
    for (std::size_t i = 0; i < lines.size() && i < 8; ++i) note += "\n  " + lines[i];
    return note;
}

void expectSearchLines(const std::vector<std::string>& lines, std::uint16_t started) {
    ASSERT_NE(started, 0) << "every port of the app's range is held by another process" << othersNote(lines, 0);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(started - app::kFirstServerPort + 1)) << othersNote(lines, started);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("Failed to start web server: ", 0), 0u) << lines[i];
        EXPECT_NE(lines[i].find("Address already in use (errno 98)"), std::string::npos) << lines[i];
    }
    EXPECT_EQ(lines.back(), "Server started at http://localhost:" + std::to_string(started) + "/");
}

} // namespace

// One test case, so that nothing else in this suite binds 64000.. meanwhile.
TEST(PortSearch, AppRangeFromFirstFreePortToNoPortAtAll) {
    httptest::ContentTree tree;
    httptest::populate(tree);
    const std::string path = tree.root().string();
    AppDelegate delegate;

    // 64000 free: one line, nothing else (ports other suites hold just now are skipped).
    std::uint16_t free = firstFreePort(app::kFirstServerPort);
    auto lines = startAndCapture(delegate, path);
    expectSearchLines(lines, free);
    EXPECT_EQ(httptest::curl("http://localhost:" + std::to_string(free) + "/").body, httptest::kIndexHtml);
    EXPECT_EQ(httptest::listeningAddresses(free), (std::set<std::string>{"127.0.0.1", "::1"}));
    delegate.setWebServer(nullptr);

    // The first free port taken on IPv4, then on IPv6 only: one more failure line, then the next port.
    for (bool v6 : {false, true}) {
        free = firstFreePort(app::kFirstServerPort);
        Holder holder(free, v6);
        ASSERT_TRUE(holder.ok());
        std::uint16_t next = firstFreePort(free + 1u);
        lines = startAndCapture(delegate, path);
        expectSearchLines(lines, next);
        EXPECT_EQ(delegate.webServer()->port(), next);
        delegate.setWebServer(nullptr);
    }

    // Every port of the range taken: one failure line per port, then the last line.
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, std::min<rlim_t>(limit.rlim_max, 8192));
    ::setrlimit(RLIMIT_NOFILE, &limit);
    {
        std::vector<std::unique_ptr<Holder>> holders;
        for (std::uint32_t port = app::kFirstServerPort; port <= app::kLastServerPort; ++port) {
            holders.push_back(std::make_unique<Holder>(static_cast<std::uint16_t>(port), false));
        }
        lines = startAndCapture(delegate, path);
        ASSERT_EQ(lines.size(), 1536u) << othersNote(lines, 0);
        for (std::size_t i = 0; i < 1535; ++i) {
            ASSERT_EQ(lines[i].rfind("Failed to start web server: ", 0), 0u) << lines[i];
        }
        EXPECT_NE(lines[0].find("Address already in use (errno 98)"), std::string::npos);
        EXPECT_NE(lines[1534].find("65534"), std::string::npos) << lines[1534];
        EXPECT_EQ(lines[1535], "Failed to start the server on any port");
        ASSERT_TRUE(delegate.webServer());
        EXPECT_EQ(delegate.webServer()->serverURL(), "");
        EXPECT_FALSE(delegate.webServer()->isRunning());
    }
    delegate.setWebServer(nullptr);

    // Launched into the background: success without an address, first listen on foreground.
    auto& application = platform::ui::Application::shared();
    application.setInitialState(platform::ui::ApplicationState::Background);
    lines = startAndCapture(delegate, path);
    EXPECT_EQ(lines, std::vector<std::string>{"Server started at (null)"});
    EXPECT_EQ(delegate.webServer()->serverURL(), "");
    EXPECT_EQ(delegate.webServer()->port(), app::kFirstServerPort);
    if (firstFreePort(app::kFirstServerPort) == app::kFirstServerPort) {
        application.enterForeground();
        EXPECT_EQ(delegate.webServer()->serverURL(), "http://localhost:64000/");
        EXPECT_EQ(httptest::curl("http://localhost:64000/index.html").status, 200);
    } else {
        application.enterForeground();  // someone else has 64000: stays suspended, silently
        EXPECT_EQ(delegate.webServer()->serverURL(), "");
    }
    application.enterBackground();
    EXPECT_EQ(delegate.webServer()->serverURL(), "");
    application.reset();
    delegate.setWebServer(nullptr);
}

TEST(PortSearch, InjectedRangeSkipsTakenPortsAndNeverGoesPastTheLast) {
    // A range of our own, found free on both addresses first.
    std::uint16_t first = 0;
    for (std::uint16_t candidate = 41000; candidate < 44000 && first == 0; candidate += 7) {
        bool free = true;
        for (std::uint16_t p = candidate; p < candidate + 3; ++p) {
            Holder v4(p, false), v6(p, true);
            free = free && v4.ok() && v6.ok();
        }
        if (free) first = candidate;
    }
    ASSERT_NE(first, 0);
    auto server = platform::http::WebServer::create();
    Holder a(first, false), b(static_cast<std::uint16_t>(first + 1), true);
    platform::log::Capture capture;
    EXPECT_FALSE(app::startServerOnFirstFreePort(*server, first, static_cast<std::uint16_t>(first + 1)));
    EXPECT_EQ(capture.systemLines().size(), 3u);
    EXPECT_EQ(capture.systemLines().back(), "Failed to start the server on any port");
    capture.clear();
    EXPECT_TRUE(app::startServerOnFirstFreePort(*server, first, static_cast<std::uint16_t>(first + 2)));
    EXPECT_EQ(capture.systemLines().back(), "Server started at http://localhost:" + std::to_string(first + 2) + "/");
    EXPECT_EQ(server->port(), first + 2);
}

// The origin (and what pages stored under it) stays the app's across
// launches while its last port is free; when another program holds it, the
// launch moves and says so.
TEST(PortSearch, ALaunchTriesTheLastLaunchsPortFirstAndSaysWhenItMoves) {
    httptest::ContentTree tree;
    httptest::populate(tree);
    const std::string path = tree.root().string();
    const std::string library = tree.root().parent_path().string() + "/Library";
    AppDelegate delegate;
    delegate.folders.library = library;

    // No memory yet: the search from 64000, and the port is remembered.
    std::uint16_t free = firstFreePort(app::kFirstServerPort);
    auto lines = startAndCapture(delegate, path);
    expectSearchLines(lines, free);
    EXPECT_EQ(app::readRememberedPort(library), free);
    delegate.setWebServer(nullptr);

    // A port further up remembered and free: taken at once, one line.
    const std::uint16_t last = firstFreePort(app::kFirstServerPort + 9u);
    ASSERT_TRUE(app::rememberPort(library, last));
    lines = startAndCapture(delegate, path);
    EXPECT_EQ(lines, std::vector<std::string>{"Server started at http://localhost:" + std::to_string(last) + "/"});
    delegate.setWebServer(nullptr);

    // Held by another program: one failure line for it, the search from
    // 64000, and the line that says the old origin's data is out of sight.
    {
        Holder holder(last, false);
        ASSERT_TRUE(holder.ok());
        free = firstFreePort(app::kFirstServerPort);
        lines = startAndCapture(delegate, path);
        ASSERT_GE(lines.size(), 3u) << othersNote(lines, free);
        EXPECT_EQ(lines[0].rfind("Failed to start web server: ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(std::to_string(last)), std::string::npos) << lines[0];
        EXPECT_EQ(lines[lines.size() - 2], "Server started at http://localhost:" + std::to_string(free) + "/");
        EXPECT_EQ(lines.back(), "The port this app last served on is taken: what its pages stored under http://localhost:" +
                                    std::to_string(last) +
                                    "/ (local storage, IndexedDB, service workers) is not visible this launch.");
        EXPECT_EQ(app::readRememberedPort(library), free);
        delegate.setWebServer(nullptr);
    }
}

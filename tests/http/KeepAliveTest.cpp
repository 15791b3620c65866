// Keep-alive, an opt-in: which connections stay open after their answer,
// that every answer on a kept connection ends where its length says and
// leaves at once, and that kept connections close when idle and when the
// app enters the background.
#include "HttpTestSupport.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

std::shared_ptr<platform::http::WebServer> serverWith(const std::filesystem::path& root, bool keepAlive,
                                                      Clock::duration idleTimeout = 60s) {
    auto server = platform::http::WebServer::create();
    server->addGETHandlerForBasePath("/", root.string(), "index.html", 3600, true);
    platform::http::SessionLimits limits;
    limits.keepAlive = keepAlive;
    limits.idleTimeout = idleTimeout;
    server->setSessionLimits(limits);
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (server->startWithPort(0, true)) return server;
    }
    ADD_FAILURE() << "no free port for the test server";
    return server;
}

struct Answer {
    bool complete = false;
    int status = 0;
    std::string head;  // lower-cased
    std::string body;
    std::string header(const std::string& name) const {
        const auto at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos) return "";
        const auto begin = at + name.size() + 4;
        return head.substr(begin, head.find("\r\n", begin) - begin);
    }
};

// One connection's answers, read one at a time: the head, then as many body
// bytes as its Content-Length says (none for HEAD and 304). Bytes of the
// next answer stay for the next read.
class Connection {
public:
    explicit Connection(std::uint16_t port) : fd_(httptest::connectTo(port)) {}
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    int fd() const { return fd_; }

    bool send(const std::string& bytes) const {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    Answer read(bool bodiless = false, Clock::duration limit = 5s) {
        Answer answer;
        const auto until = Clock::now() + limit;
        std::size_t end;
        while ((end = pending_.find("\r\n\r\n")) == std::string::npos) {
            if (!fill(until)) return answer;
        }
        answer.head = pending_.substr(0, end + 2);
        pending_.erase(0, end + 4);
        std::transform(answer.head.begin(), answer.head.end(), answer.head.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        answer.status = std::atoi(answer.head.c_str() + 9);
        const std::string length = answer.header("content-length");
        const std::size_t size = bodiless || answer.status == 304 || length.empty() ? 0 : std::stoul(length);
        while (pending_.size() < size) {
            if (!fill(until)) return answer;
        }
        answer.body = pending_.substr(0, size);
        pending_.erase(0, size);
        answer.complete = true;
        return answer;
    }

    // The server closed it (within the time given) with nothing more sent.
    bool closedByServer(int timeoutMs) const { return pending_.empty() && httptest::waitForClose(fd_, timeoutMs); }

private:
    bool fill(Clock::time_point until) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        pollfd p{fd_, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
        std::array<char, 16384> chunk{};
        const ssize_t n = ::recv(fd_, chunk.data(), chunk.size(), 0);
        if (n <= 0) return false;
        pending_.append(chunk.data(), static_cast<std::size_t>(n));
        return true;
    }

    int fd_;
    std::string pending_;
};

std::string get(std::uint16_t port, const std::string& path, const std::string& extra = "",
                const char* method = "GET", const char* version = "HTTP/1.1") {
    return std::string(method) + " " + path + " " + version + "\r\n" + httptest::hostField(port) + extra + "\r\n";
}

class KeepAliveTest : public ::testing::Test {
protected:
    void SetUp() override { httptest::populate(tree); }
    httptest::ContentTree tree;
};

} // namespace

// Off (the default) every answer says Close and ends its connection; on,
// only a request whose client asks to close (or speaks HTTP/1.0 without
// asking to keep) does.
TEST_F(KeepAliveTest, OnlyClientsThatDoNotAskToCloseKeepTheirConnectionAndOnlyWhenOptedIn) {
    struct Case {
        const char* name;
        bool keepAlive;
        const char* version;
        const char* extra;
        bool kept;
    };
    auto plain = serverWith(tree.root(), false);
    auto kept = serverWith(tree.root(), true);
    for (const auto& c : {Case{"off", false, "HTTP/1.1", "", false},
                          Case{"off, even when asked", false, "HTTP/1.1", "Connection: keep-alive\r\n", false},
                          Case{"on", true, "HTTP/1.1", "", true},
                          Case{"on, asked to close", true, "HTTP/1.1", "Connection: close\r\n", false},
                          Case{"on, HTTP/1.0", true, "HTTP/1.0", "", false},
                          Case{"on, HTTP/1.0 asking to keep", true, "HTTP/1.0", "Connection: keep-alive\r\n", true}}) {
        const auto port = (c.keepAlive ? kept : plain)->port();
        Connection connection(port);
        ASSERT_TRUE(connection.send(get(port, "/file1000.bin", c.extra, "GET", c.version))) << c.name;
        const Answer first = connection.read();
        ASSERT_TRUE(first.complete) << c.name;
        EXPECT_EQ(first.status, 200) << c.name;
        EXPECT_EQ(first.body, httptest::patternBytes(1000)) << c.name;
        EXPECT_EQ(first.header("connection"), c.kept ? "keep-alive" : "close") << c.name;
        if (!c.kept) {
            EXPECT_TRUE(connection.closedByServer(5000)) << c.name;
            continue;
        }
        EXPECT_EQ(first.header("keep-alive"), "timeout=60") << c.name;
        ASSERT_TRUE(connection.send(get(port, "/index.html", c.extra, "GET", c.version))) << c.name;
        const Answer second = connection.read();
        ASSERT_TRUE(second.complete) << c.name;
        EXPECT_EQ(second.body, httptest::kIndexHtml) << c.name;
    }
}

// A client finds the end of each answer from its length alone: bodiless
// answers say 0, HEAD and 304 send none, and requests sent together are
// answered in order on the one connection.
TEST_F(KeepAliveTest, EveryKindOfAnswerOnAKeptConnectionEndsWhereItsLengthSays) {
    auto server = serverWith(tree.root(), true);
    const auto port = server->port();
    Connection connection(port);
    const std::string bigFile = tree.read("big.bin");

    ASSERT_TRUE(connection.send(get(port, "/big.bin")));
    const Answer big = connection.read();
    ASSERT_TRUE(big.complete);
    EXPECT_EQ(big.body, bigFile);

    struct Step {
        std::string request;
        bool bodiless;
        int status;
        std::string body;  // "*": any
    };
    const std::string etag = big.header("etag");
    for (const auto& step : std::vector<Step>{
             {get(port, "/missing.html"), false, 404, ""},
             {get(port, "/file1000.bin", "", "HEAD"), true, 200, ""},
             {get(port, "/big.bin", "If-None-Match: " + etag + "\r\n"), true, 304, ""},
             {get(port, "/file1000.bin", "Range: bytes=10-19\r\n"), false, 206, httptest::patternBytes(1000).substr(10, 10)},
             {get(port, "/list/"), false, 200, "*"},
             {get(port, "/empty.txt"), false, 200, ""},
             {"POST / HTTP/1.1\r\n" + httptest::hostField(port) + "Content-Length: 0\r\n\r\n", false, 501, ""},
         }) {
        ASSERT_TRUE(connection.send(step.request)) << step.request;
        const Answer answer = connection.read(step.bodiless);
        ASSERT_TRUE(answer.complete) << step.request;
        EXPECT_EQ(answer.status, step.status) << step.request;
        if (step.body != "*") {
            EXPECT_EQ(answer.body, step.body) << step.request;
        }
        EXPECT_EQ(answer.header("connection"), "keep-alive") << step.request;
        if (step.status != 304) {
            EXPECT_NE(answer.header("content-length"), "") << step.request;  // no close marks the end
        }
    }

    // Three requests in one write, three answers in their order.
    ASSERT_TRUE(connection.send(get(port, "/index.html") + get(port, "/file1000.bin") + get(port, "/sub/")));
    EXPECT_EQ(connection.read().body, httptest::kIndexHtml);
    EXPECT_EQ(connection.read().body, httptest::patternBytes(1000));
    const Answer last = connection.read();
    EXPECT_TRUE(last.complete);
    EXPECT_EQ(last.status, 200);
}

// Nothing is held back for a segment that never comes (MSG_MORE, the cork
// of the sendfile path) and no close pushes out: a held segment would wait
// for the kernel's 200 ms timer. The fastest of several round trips of each
// kind of answer shows it with room for a slow machine.
TEST_F(KeepAliveTest, NoAnswerWaitsForTheKernelToSendItsLastSegment) {
    auto server = serverWith(tree.root(), true);
    const auto port = server->port();
    Connection connection(port);
    for (const char* path : {"/index.html", "/file1000.bin", "/big.bin", "/list/", "/missing.html"}) {
        auto fastest = Clock::duration::max();
        for (int round = 0; round < 5; ++round) {
            const auto start = Clock::now();
            ASSERT_TRUE(connection.send(get(port, path))) << path;
            ASSERT_TRUE(connection.read().complete) << path;
            fastest = std::min(fastest, Clock::now() - start);
        }
        EXPECT_LT(fastest, 150ms) << path;
    }
}

// An idle kept connection closes after the idle time-out, and the count of
// open connections falls back to none.
TEST_F(KeepAliveTest, AConnectionLeftIdleClosesAfterTheIdleTimeout) {
    auto server = serverWith(tree.root(), true, 300ms);
    const auto port = server->port();
    Connection connection(port);
    ASSERT_TRUE(connection.send(get(port, "/index.html")));
    ASSERT_TRUE(connection.read().complete);
    EXPECT_EQ(server->openConnections(), 1);
    EXPECT_TRUE(connection.closedByServer(5000));
    for (int i = 0; i < 100 && server->openConnections() != 0; ++i) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(server->openConnections(), 0);
}

// Entering the background closes the kept connections at once, so the
// server suspends a second later instead of after their idle time-out; an
// answer given while it waits for that second closes its connection.
TEST_F(KeepAliveTest, EnteringTheBackgroundClosesIdleConnectionsSoTheServerSuspends) {
    auto server = serverWith(tree.root(), true, 60s);
    const auto port = server->port();
    Connection idle(port);
    ASSERT_TRUE(idle.send(get(port, "/index.html")));
    ASSERT_TRUE(idle.read().complete);
    Connection waiting(port);  // connected, its request not sent yet
    for (int i = 0; i < 250 && server->openConnections() != 2; ++i) std::this_thread::sleep_for(20ms);
    ASSERT_EQ(server->openConnections(), 2);

    server->applicationDidEnterBackground();
    EXPECT_TRUE(idle.closedByServer(5000));
    EXPECT_TRUE(server->isListening());  // the waiting connection is still open
    ASSERT_TRUE(waiting.send(get(port, "/index.html")));
    const Answer answer = waiting.read();
    ASSERT_TRUE(answer.complete);
    EXPECT_EQ(answer.header("connection"), "close");
    EXPECT_TRUE(waiting.closedByServer(5000));
    for (int i = 0; i < 250 && server->isListening(); ++i) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(server->isListening());

    // Back in the foreground connections are kept again.
    server->applicationWillEnterForeground();
    ASSERT_TRUE(server->isListening());
    Connection again(port);
    ASSERT_TRUE(again.send(get(port, "/index.html")));
    EXPECT_EQ(again.read().header("connection"), "keep-alive");
}

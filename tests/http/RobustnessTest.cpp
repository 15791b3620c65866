// Bad input, silent clients and load: the server answers or closes, and goes on serving.
#include "HttpTestSupport.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

class RobustnessTest : public ::testing::Test {
protected:
    void SetUp() override {
        httptest::populate(tree);
        server = platform::http::WebServer::create();
        server->addGETHandlerForBasePath("/", tree.root().string(), "index.html", 3600, true);
        platform::http::SessionLimits limits;
        limits.requestTimeout = 300ms;
        server->setSessionLimits(limits);
        for (int i = 0; i < 50 && !server->startWithPort(0, true); ++i) {
        }
        port = server->port();
        ASSERT_NE(port, 0);
    }

    bool stillServes() {
        return httptest::rawExchange(port, "GET /index.html HTTP/1.1\r\n" + host() + "\r\n").rfind("HTTP/1.1 200 OK", 0) ==
               0;
    }
    std::string host() const { return httptest::hostField(port); }

    httptest::ContentTree tree;
    std::shared_ptr<platform::http::WebServer> server;
    std::uint16_t port = 0;
};

} // namespace

TEST_F(RobustnessTest, MalformedRequestsAnswer400) {
    for (const std::string& request : {
             std::string("\x01\x02\x03garbage\r\n\r\n"),
             std::string("GET /index.html HTTP/9.9\r\n\r\n"),
             std::string("GET /index.html HTTP/1.1\r\nBad Header\r\n\r\n"),
             "GET /%zz HTTP/1.1\r\n" + host() + "\r\n",
             "GET /%00 HTTP/1.1\r\n" + host() + "\r\n",
             std::string("GET /index.html HTTP/1.1\r\nContent-Length: -5\r\n\r\n"),
         }) {
        std::string reply = httptest::rawExchange(port, request);
        EXPECT_EQ(reply.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << request;
        EXPECT_NE(reply.find("Connection: Close\r\n"), std::string::npos);
    }
    EXPECT_TRUE(stillServes());
}

TEST_F(RobustnessTest, OversizedHeadersAndBodiesAreRefused) {
    const std::string longLine = "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n";
    const std::string longHeader = "GET / HTTP/1.1\r\nX-Big: " + std::string(20000, 'b') + "\r\n\r\n";
    for (const auto& request : {longLine, longHeader}) {
        std::string reply = httptest::rawExchange(port, request);
        // Either a 400 or a closed connection; never a served file.
        EXPECT_TRUE(reply.empty() || reply.rfind("HTTP/1.1 400", 0) == 0) << reply.substr(0, 40);
    }
    EXPECT_TRUE(stillServes());
}

TEST_F(RobustnessTest, AnswersComeFromTheHeadWithoutWaitingForABody) {
    struct Case {
        std::string request;
        const char* statusLine;
    };
    const std::string bigBody(200000, 'c');
    for (const auto& c : std::vector<Case>{
             // A body far over the limit does not turn the 501 into a 400.
             {"POST / HTTP/1.1\r\n" + host() + "Content-Length: 10000000\r\n\r\n" + bigBody, "HTTP/1.1 501 Not Implemented\r\n"},
             {"PUT /x HTTP/1.1\r\n" + host() + "Transfer-Encoding: chunked\r\n\r\n30d40\r\n" + bigBody,
              "HTTP/1.1 501 Not Implemented\r\n"},
             // No path beginning with "/".
             {"GET * HTTP/1.1\r\n" + host() + "\r\n", "HTTP/1.1 501 Not Implemented\r\n"},
             {"GET example.com:80 HTTP/1.1\r\n" + host() + "\r\n", "HTTP/1.1 501 Not Implemented\r\n"},
             // A declared body that never comes (the request timeout is 300 ms
             // here: waiting for it would end with no answer).
             {"GET /index.html HTTP/1.1\r\n" + host() + "Content-Length: 100\r\n\r\n", "HTTP/1.1 200 OK\r\n"},
         }) {
        std::string reply = httptest::rawExchange(port, c.request);
        EXPECT_EQ(reply.rfind(c.statusLine, 0), 0u) << c.request.substr(0, 40) << " -> " << reply.substr(0, 40);
        if (c.statusLine[9] == '5') {
            EXPECT_NE(reply.find("\r\n\r\n"), std::string::npos);
            EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), "");
        }
    }
    EXPECT_TRUE(stillServes());
}

TEST_F(RobustnessTest, OutOfDescriptorsTheListenerBacksOffInsteadOfSpinning) {
    if (httptest::kSanitizerRuntime) GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
    int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    auto cpuTime = [] {
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    };
    std::chrono::microseconds spent{};
    {
        httptest::DescriptorsExhausted full;
        // The connection waits in the listen queue: accept fails with EMFILE.
        ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const std::string request = "GET /index.html HTTP/1.1\r\n" + host() + "\r\n";
        ASSERT_EQ(::send(client, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        auto before = cpuTime();
        std::this_thread::sleep_for(500ms);
        spent = cpuTime() - before;
    }
    // Spinning would cost at least one core for the whole half second.
    EXPECT_LT(spent, 150ms);
    // Once descriptors are free again the waiting connection is served.
    std::string reply;
    std::array<char, 4096> chunk{};
    for (;;) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0) break;
        ssize_t n = ::recv(client, chunk.data(), chunk.size(), 0);
        if (n <= 0) break;
        reply.append(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(client);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply.substr(0, 40);
    EXPECT_TRUE(stillServes());
}

TEST_F(RobustnessTest, SilentAndSlowClientsAreCutOff) {
    int silent = httptest::connectTo(port);
    int partial = httptest::connectTo(port);
    ASSERT_GE(silent, 0);
    ASSERT_GE(partial, 0);
    const std::string head = "GET /index.html HTTP/1.1\r\n" + host();  // never finished
    ASSERT_EQ(::send(partial, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(httptest::waitForClose(silent, 3000));
    EXPECT_TRUE(httptest::waitForClose(partial, 3000));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    ::close(silent);
    ::close(partial);
    EXPECT_TRUE(stillServes());
    EXPECT_EQ(server->openConnections(), 0);
}

TEST_F(RobustnessTest, ManyClientsAtOnce) {
    // Idle connections hold sessions open while busy clients are served.
    std::vector<int> idle;
    for (int i = 0; i < 100; ++i) idle.push_back(httptest::connectTo(port));
    std::atomic<int> good{0};
    std::vector<std::thread> clients;
    const std::string expected = tree.read("big.bin");
    for (int t = 0; t < 32; ++t) {
        clients.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                std::string target = (t + i) % 2 ? "/big.bin" : "/file1000.bin";
                std::string reply = httptest::rawExchange(port, "GET " + target + " HTTP/1.1\r\n" + host() + "\r\n");
                auto bodyAt = reply.find("\r\n\r\n");
                if (bodyAt == std::string::npos) continue;
                std::string body = reply.substr(bodyAt + 4);
                if (body == tree.read(target.substr(1))) ++good;
            }
        });
    }
    for (auto& c : clients) c.join();
    EXPECT_EQ(good.load(), 320);
    for (int fd : idle) ::close(fd);
    EXPECT_TRUE(stillServes());
}

TEST_F(RobustnessTest, ClientsThatHangUpMidAnswerDoNotStopTheServer) {
    // Peers gone while files are still going out: the server's next write
    // fails (EPIPE or reset), which must not end the process.
    tree.write("huge.bin", httptest::patternBytes(4 * 1024 * 1024));
    std::vector<std::thread> clients;
    for (int t = 0; t < 8; ++t) {
        clients.emplace_back([this, t] {
            for (int i = 0; i < 40; ++i) {
                const std::string request = std::string(i % 3 ? "GET /huge.bin" : "GET /big.bin") + " HTTP/1.1\r\n" + host() + "\r\n";
                int fd = httptest::connectTo(port);
                ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
                std::vector<char> some(static_cast<std::size_t>(1 + (t * 131 + i * 977) % 70000));
                ::recv(fd, some.data(), some.size(), MSG_WAITALL);
                if ((t + i) % 2) {
                    linger reset{1, 0};
                    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                }
                ::close(fd);
            }
        });
    }
    for (auto& c : clients) c.join();
    EXPECT_TRUE(stillServes());
}

TEST_F(RobustnessTest, ClientThatStopsReadingDoesNotWedgeTheServer) {
    // Ask for a large file and never read it; the others are still served.
    int reader = httptest::connectTo(port);
    const std::string request = "GET /big.bin HTTP/1.1\r\n" + host() + "\r\n";
    ::send(reader, request.data(), request.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(stillServes());
    ::close(reader);
}

// Sessions that end while a forked child holds copies of their sockets (a
// web engine starting a helper, between its fork and exec): bytes that come
// afterwards must find nothing of the ended sessions in the loops' sets.
TEST_F(RobustnessTest, SessionsEndedWhileAChildHoldsTheirSocketsGetNoLaterEvents) {
    std::vector<int> clients;
    const std::string head = "GET /index.html HTTP/1.1\r\n";  // unfinished: the session waits for more
    for (int i = 0; i < 32; ++i) {
        int fd = httptest::connectTo(port);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
        clients.push_back(fd);
    }
    std::this_thread::sleep_for(100ms);
    pid_t child = ::fork();
    if (child == 0) {
        timespec pause{1, 500'000'000};
        ::nanosleep(&pause, nullptr);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(700ms);  // past the request timeout: every session has ended
    const std::string rest = host() + "\r\n";
    for (int fd : clients) ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    std::this_thread::sleep_for(200ms);
    int status = 0;
    ::waitpid(child, &status, 0);
    for (int fd : clients) ::close(fd);
    EXPECT_TRUE(stillServes());
    EXPECT_EQ(server->openConnections(), 0);
}

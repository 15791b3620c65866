// The real program, headless: it stages, serves, announces its start page,
// follows SIGUSR1/SIGUSR2 and ends with status 0 on SIGTERM.

#include <gtest/gtest.h>

#include "unit/foundation/TempDir.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to posix_spawn below so that the program inherits the test's environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;

std::filesystem::path programPath() {
    // Goes two levels up from the running test binary: /build/tests/unit, for example, gives
    // /build/loopview. The /proc link ties this to Linux.
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "loopview";
}

// The answer to one GET of "/" on 127.0.0.1:port, or empty when nothing listens.
std::string getRoot(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const std::string request = "GET / HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n";
        if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            // Reads until the peer closes or an error occurs, so the call returns only once the
            // server ends the connection. A failed connection or send leaves the answer empty too.
            for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(fd);
    return answer;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds interval = 50ms) {
    for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
        if (condition()) return true;
        std::this_thread::sleep_for(interval);
    }
    // One last check after the deadline, so a condition that came true during the final sleep
    // still counts.
    return condition();
}

} // namespace

TEST(LaunchHeadlessBinary, ServesUntilSigtermAndFollowsBackgroundSignals) {
    auto program = programPath();
    if (!std::filesystem::exists(program)) GTEST_SKIP() << program << " is not built";
    TempDir bundle, library;
    TempDir::write(bundle / "www/index.html", "<html>headless</html>");
    TempDir::write(bundle / "www/version.json", R"({"version":"1"})");
    TempDir::write(bundle / "config.json", R"({"allowNavigation":["http://localhost:*"]})");

    int out[2];
    // Close-on-exec keeps both original pipe ends out of the program; the copy that dup2 puts on
    // its standard output stays open.
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::string programText = program.string();
    std::vector<std::string> args{programText, "--headless", "--bundle", bundle.path(), "--library", library.path()};
    std::vector<char*> argv;
    // The pointers refer into args, which must stay unchanged until the spawn. The list ends with
    // a null pointer, as exec requires.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, programText.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, read returns 0 if the program exits early, and the loop
    // below stops instead of waiting for the deadline.
    close(out[1]);

    // "Running headless; start page http://localhost:PORT/"
    std::string seen;
    const std::string prefix = "Running headless; start page http://localhost:";
    auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waits for the end of the line as well, since a read may split it: "6400" could arrive before
    // the last digit of 64003.
    auto announced = [&] {
        auto at = seen.find(prefix);
        return at != std::string::npos && seen.find('\n', at) != std::string::npos;
    };
    while (!announced() && std::chrono::steady_clock::now() < deadline) {
        // The 200 ms limit brings a silent program back to the deadline check.
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buffer[512];
        auto n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    auto at = seen.find(prefix);
    ASSERT_NE(at, std::string::npos) << seen;
    // stoi stops at the first character that is no digit, so "64000/" gives 64000.
    int port = std::stoi(seen.substr(at + prefix.size()));
    EXPECT_GE(port, 64000);

    auto answer = getRoot(port);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("<html>headless</html>"), std::string::npos);

    // Background: the server stops listening once no connection has been
    // open for a second, so the probes leave it more than that between them.
    kill(pid, SIGUSR1);
    std::this_thread::sleep_for(1200ms);
    // With the default 50 ms interval each probe would open a new connection within that second
    // and keep the server listening.
    EXPECT_TRUE(eventually([&] { return getRoot(port).empty(); }, 1500ms));
    kill(pid, SIGUSR2);  // foreground: it listens again on the same port
    EXPECT_TRUE(eventually([&] { return !getRoot(port).empty(); }));

    kill(pid, SIGTERM);
    int status = 0;
    // waitpid reports the child just once, and the polling stops at that first success, so status
    // keeps the real result.
    bool ended = eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    // The child is killed and reaped before the assertion, which would otherwise leave the test
    // with the program still running.
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(out[0]);
    ASSERT_TRUE(ended) << "still running 5 s after SIGTERM";
    // A program ended by the signal itself, instead of handling it and exiting, fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

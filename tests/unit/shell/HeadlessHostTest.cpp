// The headless loop in a child process, driven by real signals.

#include <gtest/gtest.h>

#include "platform/dispatch/MainQueue.hpp"
#include "platform/shell/ApplicationMain.hpp"
#include "platform/shell/HeadlessHost.hpp"
#include "platform/shell/ShellAppDelegate.hpp"
#include "platform/ui/Application.hpp"

#include <chrono>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Set by child() in the forked process only; the parent's copy stays -1. It sits at file scope
// because the observer lambdas capture nothing and the delegate is built from a registered class,
// so neither is handed the descriptor.
int reportFd = -1;

void report(const char* line) {
    std::string text = std::string(line) + "\n";
    // _exit skips the exit handlers and stdio buffers copied from the test runner. Status 3 fails
    // the parent's check for 0.
    if (write(reportFd, text.data(), text.size()) < 0) _exit(3);
}

class ProbeDelegate : public platform::shell::ShellAppDelegate {
public:
    bool didFinishLaunchingWithOptions(platform::ui::Application& application, const platform::shell::LaunchOptions&) override {
        // The parent waits for plain "launched". An app already Active at this point reports a
        // different line, which awaitLine discards as a mismatch.
        report(application.applicationState() == platform::ui::ApplicationState::Active ? "launched active" : "launched");
        return true;
    }
};

[[noreturn]] void child(int fd) {
    reportFd = fd;
    using platform::ui::ApplicationNotification;
    auto& app = platform::ui::Application::shared();
    // The fork copied both singletons with whatever earlier tests left in them, so they are reset
    // before the observers are added.
    app.reset();
    platform::dispatch::MainQueue::shared().reset();
    app.addObserver(ApplicationNotification::DidBecomeActive, [] { report("active"); });
    app.addObserver(ApplicationNotification::DidEnterBackground, [] { report("background"); });
    app.addObserver(ApplicationNotification::WillEnterForeground, [] { report("foreground"); });
    platform::shell::AppDelegateRegistry::shared().registerClass<ProbeDelegate>("Probe");
    platform::shell::HeadlessHost host;
    int status = platform::shell::applicationMain("Probe", host, {});
    // A delegate still held after applicationMain returns changes the line, so the parent's wait
    // for "ended" fails.
    report(platform::shell::currentAppDelegate() ? "ended holding the delegate" : "ended");
    // The child is a copy of the test runner and must not return into it, or it would go on to run
    // the remaining tests.
    _exit(status);
}

// Reads lines until `wanted` arrives; false after 5 s.
bool awaitLine(int fd, const std::string& wanted, std::string& seen) {
    // One deadline covers the whole call, so unrelated lines do not extend the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        // Complete lines already buffered are used up before polling. With "launched\nacti" in
        // `seen`, "launched" is taken and "acti" stays for the next read. Lines ahead of `wanted`
        // are dropped, so successive calls also check the order.
        for (std::size_t end; (end = seen.find('\n')) != std::string::npos;) {
            std::string line = seen.substr(0, end);
            seen.erase(0, end + 1);
            if (line == wanted) return true;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[256];
        auto n = read(fd, buffer, sizeof buffer);
        // Zero is end of file: the child is gone and no write end is open.
        if (n <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

TEST(HeadlessHost, LaunchesThenFollowsSignalsAndStopsCleanly) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        child(fds[1]);
    }
    // While the parent held its own write end, a dead child would never show as end of file, and
    // each wait would last until its deadline.
    close(fds[1]);
    std::string seen;
    EXPECT_TRUE(awaitLine(fds[0], "launched", seen));  // the app is not active during the launch callback
    EXPECT_TRUE(awaitLine(fds[0], "active", seen));
    // Without a handler SIGUSR1 ends the process, so it is sent only after "active" has been
    // waited for.
    kill(pid, SIGUSR1);
    EXPECT_TRUE(awaitLine(fds[0], "background", seen));
    kill(pid, SIGUSR2);
    EXPECT_TRUE(awaitLine(fds[0], "foreground", seen));
    kill(pid, SIGTERM);
    EXPECT_TRUE(awaitLine(fds[0], "ended", seen));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(fds[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ApplicationMain, UnknownDelegateClassEndsWithStatusOne) {
    // run() returns 0, so a status of 1 can't have come from the host.
    struct NeverRuns : platform::shell::Host {
        bool ran = false;
        int run(const std::function<void()>&) override {
            ran = true;
            return 0;
        }
    } host;
    EXPECT_EQ(platform::shell::applicationMain("NoSuchDelegate", host, {}), 1);
    EXPECT_FALSE(host.ran);
}

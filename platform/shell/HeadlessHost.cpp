/*
 * Runs the application loop with no display, on the thread that calls run(). The launch is queued
 * as a task, and that task first starts a watcher thread that turns blocked signals into
 * main-queue work. Termination signals stop the queue from the watcher thread, while background
 * and foreground changes are posted as tasks, so they run on the loop's thread. When the loop
 * returns, the watcher is joined before run() does.
 */
#include "platform/shell/HeadlessHost.hpp"

#include "platform/shell/InstanceLock.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/shell/ShellAppDelegate.hpp"
#include "platform/ui/Application.hpp"

#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <thread>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::shell {
namespace {

sigset_t hostSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGUSR1, SIGUSR2}) sigaddset(&set, signal);
    return set;
}

// Reads the host signals through a signalfd until told to end through an eventfd.
class SignalWatcher {
public:
    SignalWatcher() {
        sigset_t set = hostSignals();
        // A signalfd only delivers signals that are blocked; without the mask set by
        // blockSignals(), their default action would run instead.
        signalFd_ = signalfd(-1, &set, SFD_CLOEXEC);
        endFd_ = eventfd(0, EFD_CLOEXEC);
        if (signalFd_ < 0 || endFd_ < 0) {
            log::system(log::format("Cannot watch signals: %@", {std::strerror(errno)}));
            return;
        }
        thread_ = std::thread([this] { watch(); });
    }
    ~SignalWatcher() {
        // The thread exists only if both descriptors opened. Writing to the eventfd wakes a poll
        // that has no timeout, and the join comes before the closes so the thread never polls a
        // closed descriptor.
        if (thread_.joinable()) {
            std::uint64_t one = 1;
            if (write(endFd_, &one, sizeof one) < 0) log::system("Cannot end the signal watcher.");
            thread_.join();
        }
        if (signalFd_ >= 0) close(signalFd_);
        if (endFd_ >= 0) close(endFd_);
    }
    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

private:
    void watch() {
        auto& queue = dispatch::MainQueue::shared();
        for (;;) {
            pollfd fds[2] = {{signalFd_, POLLIN, 0}, {endFd_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // The end request is checked first, so it wins over a signal that is pending at the
            // same moment.
            if (fds[1].revents) return;
            signalfd_siginfo info{};
            if (read(signalFd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) continue;
            switch (static_cast<int>(info.ssi_signo)) {
            case SIGINT:
            case SIGTERM:
                queue.stop();
                return;
            case SIGUSR1:
                queue.async([] { ui::Application::shared().enterBackground(); });
                break;
            case SIGUSR2:
                queue.async([] { ui::Application::shared().enterForeground(); });
                break;
            default:
                break;
            }
        }
    }

    int signalFd_ = -1;
    int endFd_ = -1;
    std::thread thread_;
};

void announceStartPage() {
    auto delegate = currentAppDelegate();
    auto controller = delegate ? delegate->viewController : nullptr;
    // Each step tolerates a null, so a launch that made no delegate or view controller prints
    // "(none)".
    auto page = controller ? controller->resolvedStartPageURL() : std::nullopt;
    log::output("Running headless; start page " + page.value_or("(none)"));
}

} // namespace

void HeadlessHost::blockSignals() {
    sigset_t set = hostSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int HeadlessHost::run(const std::function<void()>& launch) {
    // Declared before the watcher and so destroyed after it: the folder stays locked until run()
    // returns. It stays empty when no folder was given or the lock could not be taken for another
    // reason than another holder.
    std::optional<InstanceLock> lock;
    if (instanceFolder_ && !takeInstanceLock(*instanceFolder_, lock)) return 1;
    blockSignals();  // threads started from here on inherit the mask
    auto& queue = dispatch::MainQueue::shared();
    queue.bindToCurrentThread();
    std::unique_ptr<SignalWatcher> watcher;
    // The watcher starts inside the loop, so a stop it asks for cannot come
    // before the loop runs; signals that arrive earlier wait, blocked.
    queue.async([&] {
        // The captures by reference stay valid because run() below executes this task while the
        // current frame is still alive.
        watcher = std::make_unique<SignalWatcher>();
        launch();
        announceStartPage();
    });
    queue.run();
    watcher.reset();
    return 0;
}

} // namespace platform::shell

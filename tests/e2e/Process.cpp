/*
 * Starts child processes and collects what they print, either while they run or in one go. A Child
 * has one reader thread per stream that cuts the bytes into lines and adds them to a LineLog,
 * where test threads wait on a condition variable. run() instead polls both pipes on the calling
 * thread, then reaps the process. Both start through spawnWithPipes, which hands over two read
 * ends that the receiver must close.
 */
#include "e2e/Process.hpp"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

namespace {

// Inherited entries named in `changes` are left out before the new ones are appended, so a changed
// name appears once. With GSK_RENDERER=gl inherited and cairo asked for, only GSK_RENDERER=cairo
// remains.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        auto name = text.substr(0, text.find('='));
        if (!changes.count(name)) result.push_back(text);
    }
    for (const auto& [name, value] : changes) result.push_back(name + "=" + value);
    return result;
}

// The pointers borrow the strings' own buffers, so `texts` must outlive the result and stay
// unmodified. The spawn calls find the end of the array by the closing null.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& t : texts) result.push_back(t.data());
    result.push_back(nullptr);
    return result;
}

// Spawns argv with stdout and stderr on fresh pipes; returns the read ends.
pid_t spawnWithPipes(std::vector<std::string> argv, const std::map<std::string, std::string>& environment,
                     bool searchPath, int& outFd, int& errFd) {
    int out[2], err[2];
    // Close-on-exec keeps these descriptors out of other programs spawned meanwhile. The dup2
    // copies made below do not carry the flag, so the child keeps just those.
    if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    if (pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // Its own process group, so a stray child of it cannot take our signals.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    auto env = mergedEnvironment(environment);
    auto envp = pointers(env);
    auto args = pointers(argv);
    pid_t pid = -1;
    // These calls return the error number instead of setting errno, hence strerror(rc) below.
    int rc = searchPath ? posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), envp.data())
                        : posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must drop its write ends, or the read ends would not reach end of file when the
    // child exits.
    close(out[1]);
    close(err[1]);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    outFd = out[0];
    errFd = err[0];
    return pid;
}

} // namespace

void LineLog::add(std::string line) {
    {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    changed_.notify_all();
}

void LineLog::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

// `next` survives each wake-up, so a line is searched once; this works because lines are only ever
// appended. The result is a copy, as the vector may move its strings once the lock is gone.
std::optional<std::string> LineLog::waitFor(const std::string& needle, Millis timeout, std::size_t from,
                                            std::size_t* index) const {
    std::unique_lock lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t next = from;
    for (;;) {
        for (; next < lines_.size(); ++next) {
            if (lines_[next].find(needle) != std::string::npos) {
                if (index) *index = next;
                return lines_[next];
            }
        }
        // Tested after the scan, so a match added just before the close is still found.
        if (closed_) return std::nullopt;
        // Lines can arrive while the timed-out wait takes the mutex back; `next` is then behind
        // the size and the loop scans once more.
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && next == lines_.size())
            return std::nullopt;
    }
}

std::size_t LineLog::count(const std::string& needle) const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    // Counts lines, not occurrences: a line holding the needle twice adds one.
    for (const auto& line : lines_) n += line.find(needle) != std::string::npos;
    return n;
}

std::size_t LineLog::size() const {
    std::lock_guard lock(mutex_);
    return lines_.size();
}

std::string LineLog::text() const {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const auto& line : lines_) all += "  | " + line + "\n";
    return all;
}

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment) {
    int outFd = -1, errFd = -1;
    // pid_ must be set before the threads start, since readLines uses it to notice the child's
    // end.
    pid_ = spawnWithPipes(argv, environment, false, outFd, errFd);
    outReader_ = std::thread([this, outFd] { readLines(outFd, out_, &outHeld_); });
    errReader_ = std::thread([this, errFd] { readLines(errFd, err_, nullptr); });
}

// The child is ended first so that the readers can finish. They must be joined here because they
// write to this object's logs, and destroying a joinable std::thread ends the program.
Child::~Child() {
    if (running()) terminate(5s);
    if (outReader_.joinable()) outReader_.join();
    if (errReader_.joinable()) errReader_.join();
}

void Child::readLines(int fd, LineLog& log, const std::atomic<bool>* held) {
    std::string pending;
    char buffer[4096];
    // The web engine's helper processes inherit the pipes and may hold them
    // a little past the child's end; stop reading soon after it has ended.
    std::optional<std::chrono::steady_clock::time_point> giveUpAt;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The 100 ms limit brings a silent stream back to the checks below. While held, nothing is
        // polled and the loop only naps.
        int ready = held && *held ? 0 : poll(&p, 1, 100);
        if (held && *held) std::this_thread::sleep_for(20ms);
        if (ready > 0) {
            auto n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            // A read can stop in mid-line: "ab\ncd" adds "ab" and keeps "cd", which a following
            // "ef\n" completes to "cdef".
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                log.add(pending.substr(0, end));
                pending.erase(0, end + 1);
            }
            continue;
        }
        if (ready < 0 && errno != EINTR) break;
        // Signal 0 only tests whether the pid exists. An ended child still counts until wait() has
        // reaped it, so the two seconds start after that.
        if (!giveUpAt && kill(pid_, 0) != 0 && errno == ESRCH)
            giveUpAt = std::chrono::steady_clock::now() + 2s;
        if (giveUpAt && std::chrono::steady_clock::now() > *giveUpAt) break;
    }
    // A last line without a newline is still logged, and before the close, so waiters can find it.
    if (!pending.empty()) log.add(pending);
    ::close(fd);
    log.close();
}

// Polls every 20 ms and keeps the raw status, because a process can be reaped only once. status_
// has no lock, so wait, running and terminate belong on one thread.
std::optional<int> Child::wait(Millis timeout) {
    if (status_) return status_;
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            status_ = status;
            return status_;
        }
        if (r < 0) return std::nullopt;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

// Not a pure query: it reaps a child that has ended and stores its status.
bool Child::running() { return !wait(0ms).has_value() && !status_; }

// A child already reaped gets no signal, as its pid may belong to another process by now. The
// result is a raw wait status for WIFEXITED and the like, or -1 if none was collected.
int Child::terminate(Millis grace) {
    if (!status_) {
        kill(pid_, SIGTERM);
        if (!wait(grace)) {
            kill(pid_, SIGKILL);
            wait(5s);
        }
    }
    return status_.value_or(-1);
}

CommandResult run(const std::vector<std::string>& argv, Millis timeout) {
    CommandResult result;
    int outFd = -1, errFd = -1;
    pid_t pid = -1;
    try {
        pid = spawnWithPipes(argv, {}, true, outFd, errFd);
    } catch (const std::exception& e) {
        // A failed start is reported as data: status stays -1 and the reason goes to `errors`.
        result.errors = e.what();
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Both pipes are watched together, since a child blocked on a full one would never finish the
    // other.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    bool timedOut = false;
    char buffer[65536];
    while (open > 0) {
        auto left = std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            // A hang-up may come without POLLIN; the read then returns 0 and the slot is closed.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            auto n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the slot can stay in the array.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? result.output : result.errors).append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    // Blocks until the process ends and leaves no zombie. Death by a signal keeps status at -1.
    waitpid(pid, &status, 0);
    if (!timedOut && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (timedOut) result.errors += "\n(killed after the timeout)";
    return result;
}

bool eventually(const std::function<bool()>& condition, Millis timeout, Millis interval) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(interval);
    }
    // One last check after the deadline, so the condition is called at least once even with a zero
    // timeout.
    return condition();
}

} // namespace e2e

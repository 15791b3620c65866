#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

// The lines one output stream of a child has written so far; a reader thread
// adds them, the test waits on them.
class LineLog {
public:
    void add(std::string line);
    void close();

    // The first line at or after `from` containing `needle`, waiting up to
    // `timeout` for it. Its index goes to `index` when given.
    std::optional<std::string> waitFor(const std::string& needle, Millis timeout, std::size_t from = 0,
                                       std::size_t* index = nullptr) const;
    std::size_t count(const std::string& needle) const;
    std::size_t size() const;
    // Everything, one line per line, for failure messages.
    std::string text() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool closed_ = false;
};

// A child process with its standard output and error read line by line.
class Child {
public:
    // argv[0] is the program's path. `environment` entries replace or add
    // to this process's environment.
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& environment = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    const LineLog& out() const { return out_; }
    const LineLog& err() const { return err_; }

    // Waits up to `timeout` for the child to end; its wait status, or nullopt.
    std::optional<int> wait(Millis timeout);
    // SIGTERM, then SIGKILL after `grace`; the wait status.
    int terminate(Millis grace = 10s);
    bool running();
    // While held, standard output is not read: the child's writes to it
    // fill the pipe and then wait, as with a reader that stopped.
    void holdOutput(bool held) { outHeld_ = held; }

private:
    void readLines(int fd, LineLog& log, const std::atomic<bool>* held);

    pid_t pid_ = -1;
    std::optional<int> status_;
    LineLog out_, err_;
    std::atomic<bool> outHeld_{false};
    std::thread outReader_, errReader_;
};

// Output of a short command run to its end.
struct CommandResult {
    int status = -1; // exit status; -1 when it could not run or was killed at the timeout
    std::string output;
    std::string errors;
};

// Runs argv (a program looked up on PATH) with a timeout, collecting its output.
CommandResult run(const std::vector<std::string>& argv, Millis timeout = 15s);

// Polls `condition` every `interval` until it holds or `timeout` passes.
bool eventually(const std::function<bool()>& condition, Millis timeout, Millis interval = 100ms);

} // namespace e2e

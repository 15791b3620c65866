/*
 * Routes log lines from the free functions to the current sink: by default one that hands them to
 * queued writers for standard output, standard error and syslog, or else a Capture that records
 * them. On the default path repeated system lines pass a throttle first, and a ticker thread
 * writes the summaries of those held back. The stream sink is built on first use and registers an
 * exit handler that flushes what still waits.
 */
#include "platform/foundation/Log.hpp"

#include "platform/foundation/LogThrottle.hpp"
#include "platform/foundation/LogWriter.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <pthread.h>
#include <syslog.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace platform::log {
namespace {

// Kept for the life of the process, past static destruction: the writer
// threads may still use them while the process ends.
std::mutex& nameMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::string& processName() {
    static auto* name = new std::string("loopview");
    return *name;
}

// The stderr form of a system-log line, stamped now, on the calling thread.
std::string stampedLine(std::string_view message) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::string name;
    {
        // Held just long enough to copy the name, which setProcessName may replace from another
        // thread.
        std::lock_guard lock(nameMutex());
        name = processName();
    }
    // The milliseconds are padded by hand to three digits: 7 reads .007 and 42 reads .042.
    return std::string(stamp) + "." + (ms < 100 ? (ms < 10 ? "00" : "0") : "") + std::to_string(ms) + " " + name +
           "[" + std::to_string(getpid()) + ":" + std::to_string(static_cast<long>(syscall(SYS_gettid))) + "] " +
           std::string(message);
}

// A queue holds up to this much per outlet; a console line is at most 16 KiB.
constexpr std::size_t kQueueLines = 16384;
constexpr std::size_t kQueueBytes = 1024 * 1024;
// How long an exit waits for an outlet that takes nothing.
constexpr std::chrono::milliseconds kExitStall{2000};

class StreamSink final : public Sink {
public:
    // Each outlet has its own queue and thread, so a stuck one does not delay the others' writing.
    // Standard error's notice of dropped lines is stamped like its other lines, with the time the
    // notice is made; the other two use the plain text.
    StreamSink()
        : stdout_(LogQueue(kQueueLines, kQueueBytes), descriptorOutlet(STDOUT_FILENO)),
          stderr_(LogQueue(kQueueLines, kQueueBytes, [](std::uint64_t n) { return stampedLine(droppedLine(n)); }),
                  descriptorOutlet(STDERR_FILENO)),
          syslog_(LogQueue(kQueueLines, kQueueBytes),
                  [](const std::vector<std::string>& lines) {
                      // The line is passed as an argument, so percent signs in it are not read as
                      // a format.
                      for (const auto& line : lines)
                          ::syslog(LOG_NOTICE, "%.*s", static_cast<int>(line.size()), line.data());
                  }),
          ticker_([this] { tick(); }) {
        ticker_.detach();
    }

    void systemLine(std::string_view message) override {
        stderr_.push(stampedLine(message));
        syslog_.push(std::string(message));
        // Once the exit has begun there may be no later flush, so the caller flushes its own line.
        if (exiting_) flushAll();
    }
    void outputLine(std::string_view line) override {
        stdout_.push(std::string(line));
        if (exiting_) flushAll();
    }
    void repeatedSystemLine(std::string_view kind, std::string_view message) override {
        LogThrottle::Verdict verdict;
        {
            // Covers the verdict only: during an exit systemLine reaches flushAll, which locks
            // this same mutex, so holding it any longer would deadlock.
            std::lock_guard lock(throttleMutex_);
            verdict = throttle_.admit(kind, message, LogThrottle::Clock::now());
        }
        if (verdict == LogThrottle::Verdict::Write) systemLine(message);
        // The first held line of a kind sets a due time the ticker has not seen, so it is woken to
        // work out its wait again.
        if (verdict == LogThrottle::Verdict::HoldFirst) summaryDue_.notify_one();
    }

    // Held counts first, so that none is lost with the process.
    void flushAll() {
        std::vector<std::string> summaries;
        {
            std::lock_guard lock(throttleMutex_);
            summaries = throttle_.due(LogThrottle::Clock::now(), true);
        }
        // During an exit systemLine calls flushAll again. These summaries have already left the
        // throttle, so the inner call does not write them twice.
        for (const auto& line : summaries) systemLine(line);
        // Once an outlet has stalled an exit, later lines do not wait for it again.
        if (stalled_) return;
        bool written = true;
        // flush stands before the &&, so the remaining outlets are flushed even after one has
        // failed.
        for (auto* writer : {&stdout_, &stderr_, &syslog_}) written = writer->flush(kExitStall) && written;
        // Set during an exit only; a stall in an ordinary flush does not stop later ones from
        // waiting.
        if (!written && exiting_) stalled_ = true;
    }
    void exiting() { exiting_ = true; }

private:
    // Writes the summaries of held lines as they fall due.
    [[noreturn]] void tick() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        std::unique_lock lock(throttleMutex_);
        for (;;) {
            // An early or spurious wake-up does no harm: due returns only what has fallen due,
            // perhaps nothing, and the wait is computed afresh.
            if (auto next = throttle_.nextDue())
                summaryDue_.wait_until(lock, *next);
            else
                summaryDue_.wait(lock);
            auto lines = throttle_.due(LogThrottle::Clock::now());
            // Released before writing for the same reason as in repeatedSystemLine, and so that
            // other threads can go on using the throttle.
            lock.unlock();
            for (const auto& line : lines) systemLine(line);
            lock.lock();
        }
    }

    LogWriter stdout_, stderr_, syslog_;
    std::mutex throttleMutex_;
    std::condition_variable summaryDue_;
    LogThrottle throttle_;
    std::atomic<bool> exiting_{false};
    std::atomic<bool> stalled_{false};
    // Declared last because its thread starts at once and uses the writers, the throttle and the
    // flags above.
    std::thread ticker_;
};

// Made at the first line written, and never destroyed: lines logged while
// the process ends still reach it.
StreamSink& streamSink() {
    static StreamSink* sink = [] {
        auto* made = new StreamSink;
        std::atexit([] {
            // Set before the flush, so a line logged while it runs is flushed by the thread that
            // logs it.
            streamSink().exiting();
            streamSink().flushAll();
        });
        return made;
    }();
    return *sink;
}

// The real outlets until a capture is installed; made on first use.
class DefaultSink final : public Sink {
public:
    void systemLine(std::string_view message) override { streamSink().systemLine(message); }
    void outputLine(std::string_view line) override { streamSink().outputLine(line); }
    void repeatedSystemLine(std::string_view kind, std::string_view message) override {
        streamSink().repeatedSystemLine(kind, message);
    }
};

// Atomic because any thread may load the pointer while a Capture swaps it. It does not keep the
// sink alive: a Capture must outlast the calls under way through it.
std::atomic<Sink*>& current() {
    static auto* sink = new std::atomic<Sink*>{new DefaultSink};
    return *sink;
}

} // namespace

std::string format(std::string_view fmt, std::initializer_list<std::optional<std::string_view>> args) {
    std::string out;
    out.reserve(fmt.size() + 32);
    auto arg = args.begin();
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        // Any other character, a lone % included, is copied as it is, and surplus arguments are
        // ignored. "%@ and %@" with the single argument x gives "x and (null)".
        if (fmt[i] == '%' && i + 1 < fmt.size() && fmt[i + 1] == '@') {
            if (arg != args.end()) {
                out += arg->has_value() ? std::string(**arg) : std::string("(null)");
                ++arg;
            } else {
                out += "(null)";
            }
            ++i;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

void system(std::string_view message) { current().load()->systemLine(message); }
void systemRepeated(std::string_view kind, std::string_view message) {
    current().load()->repeatedSystemLine(kind, message);
}
void output(std::string_view line) { current().load()->outputLine(line); }
// Goes to the stream sink even while a Capture is installed, and builds that sink if nothing has
// yet.
void flush() { streamSink().flushAll(); }

void setProcessName(std::string name) {
    std::lock_guard lock(nameMutex());
    processName() = std::move(name);
}

// Captures nest like a stack: each puts back the sink it replaced, so they must be destroyed in
// the reverse order of their making.
Capture::Capture() : previous_(current().exchange(this)) {}
Capture::~Capture() { current().store(previous_); }

void Capture::systemLine(std::string_view message) {
    std::lock_guard lock(mutex_);
    system_.emplace_back(message);
}
void Capture::outputLine(std::string_view line) {
    std::lock_guard lock(mutex_);
    output_.emplace_back(line);
}
void Capture::repeatedSystemLine(std::string_view kind, std::string_view message) {
    std::lock_guard lock(mutex_);
    // Added directly, since calling systemLine here would lock mutex_ a second time.
    system_.emplace_back(message);
    repeated_.push_back(std::string(kind) + " | " + std::string(message));
}
std::vector<std::string> Capture::repeatedLines() const {
    std::lock_guard lock(mutex_);
    return repeated_;
}
std::vector<std::string> Capture::systemLines() const {
    std::lock_guard lock(mutex_);
    return system_;
}
std::vector<std::string> Capture::outputLines() const {
    std::lock_guard lock(mutex_);
    return output_;
}
void Capture::clear() {
    std::lock_guard lock(mutex_);
    system_.clear();
    output_.clear();
    repeated_.clear();
}

} // namespace platform::log

#include "platform/foundation/Log.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <syslog.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform::log {
namespace {

std::mutex& nameMutex() {
    static std::mutex m;
    return m;
}
std::string& processName() {
    static std::string name = "loopview";
    return name;
}

class StreamSink final : public Sink {
public:
    void systemLine(std::string_view message) override {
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
            std::lock_guard lock(nameMutex());
            name = processName();
        }
        std::string line = std::string(stamp) + "." + (ms < 100 ? (ms < 10 ? "00" : "0") : "") +
                           std::to_string(ms) + " " + name + "[" + std::to_string(getpid()) + ":" +
                           std::to_string(static_cast<long>(syscall(SYS_gettid))) + "] " +
                           std::string(message) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        syslog(LOG_NOTICE, "%.*s", static_cast<int>(message.size()), message.data());
    }
    void outputLine(std::string_view line) override {
        std::string text(line);
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
};

StreamSink& streamSink() {
    static StreamSink sink;
    return sink;
}

std::atomic<Sink*>& current() {
    static std::atomic<Sink*> sink{&streamSink()};
    return sink;
}

} // namespace

std::string format(std::string_view fmt, std::initializer_list<std::optional<std::string_view>> args) {
    std::string out;
    out.reserve(fmt.size() + 32);
    auto arg = args.begin();
    for (std::size_t i = 0; i < fmt.size(); ++i) {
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
void output(std::string_view line) { current().load()->outputLine(line); }

void setProcessName(std::string name) {
    std::lock_guard lock(nameMutex());
    processName() = std::move(name);
}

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
}

} // namespace platform::log

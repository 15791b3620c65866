#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::log {

// Fills each "%@" of a fixed format with the next argument, in order; an absent
// argument reads "(null)", as the system log does for a nil object.
std::string format(std::string_view fmt, std::initializer_list<std::optional<std::string_view>> args);

// The system log: one line on standard error, prefixed with a timestamp and
// "process[pid:tid]", and the same message to syslog(3).
void system(std::string_view message);
// Standard output: plain lines, no prefix.
void output(std::string_view line);

// Where lines go. Tests install a capture; the default writes to the real streams.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void systemLine(std::string_view message) = 0;
    virtual void outputLine(std::string_view line) = 0;
};

// Installs a sink for the lifetime of this object (the previous one comes back
// afterwards). Lines from any thread are recorded; reading copies under a lock.
class Capture final : public Sink {
public:
    Capture();
    ~Capture() override;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    void systemLine(std::string_view message) override;
    void outputLine(std::string_view line) override;

    std::vector<std::string> systemLines() const;
    std::vector<std::string> outputLines() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> system_;
    std::vector<std::string> output_;
    Sink* previous_;
};

// The name used in the system-log prefix and in syslog's ident.
void setProcessName(std::string name);

} // namespace platform::log

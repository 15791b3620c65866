#pragma once

#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which outlet a line goes to (docs/javascript-api.md, "Console output"):
//
// - The system log (system, systemRepeated) holds the shell's own account of
//   itself: the launch (content staging, the Library folder, the server's
//   start and its port), refusals of what a page or file asked (navigations,
//   bridge calls, foreign pages) and run-time faults with their fallback
//   ("Cannot ...: ...; ..."). Its lines are fixed formats with "%@" places
//   (format below).
// - Standard output (output) holds what a person watching the app follows:
//   the pages' console lines ("console: ...", "web window console: ..."),
//   the lines of the plug-in and the web window about the scripts they run
//   and the texts they decode, errors included ("Success executing
//   JavaScript", "Error executing JavaScript: ...", "Error: Unable to
//   serialize eventData to JSON", "Error decoding JSON: ...", "JavaScript
//   execution error: ..."), and how the host runs ("Running in a window;
//   ...", reloads, automation sessions, what it runs without: no display,
//   no session bus).
//
// A new line goes where its kind goes: a fault of the shell to the system
// log, even when a page caused it; output a page's own scripts caused, to
// standard output.
namespace platform::log {

// Fills each "%@" of a fixed format with the next argument, in order; an absent
// argument reads "(null)", as the system log does for a nil object.
std::string format(std::string_view fmt, std::initializer_list<std::optional<std::string_view>> args);

// The system log: one line on standard error, prefixed with a timestamp and
// "process[pid:tid]", and the same message to syslog(3).
void system(std::string_view message);
// A system-log line that outside input can make the app repeat at will (a
// page flooding the bridge). `kind`, the fixed text of the line, groups them:
// the first few of a kind are written, then one line a second gives the
// count and the latest (LogThrottle).
void systemRepeated(std::string_view kind, std::string_view message);
// Standard output: plain lines, no prefix.
void output(std::string_view line);

// Neither outlet ever waits for its reader: each has a thread of its own and
// a bounded queue, and when the reader does not keep up, lines are dropped
// and one line ("N lines dropped") takes their place. Lines keep their order
// within each outlet. At exit, and here, what is waiting is written, giving
// up on an outlet that has taken nothing for two seconds.
void flush();

// Where lines go. Tests install a capture; the default writes to the real streams.
class Sink {
public:
    virtual ~Sink() = default;
    virtual void systemLine(std::string_view message) = 0;
    virtual void outputLine(std::string_view line) = 0;
    // Every line, unless the sink holds repeats back (the real outlets do).
    virtual void repeatedSystemLine(std::string_view, std::string_view message) { systemLine(message); }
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
    // Recorded in full (nothing held back), and also as "kind | message".
    void repeatedSystemLine(std::string_view kind, std::string_view message) override;

    std::vector<std::string> systemLines() const;
    std::vector<std::string> outputLines() const;
    // The system lines that came through systemRepeated, as "kind | message".
    std::vector<std::string> repeatedLines() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<std::string> system_;
    std::vector<std::string> output_;
    std::vector<std::string> repeated_;
    Sink* previous_;
};

// The name used in the system-log prefix and in syslog's ident.
void setProcessName(std::string name);

} // namespace platform::log

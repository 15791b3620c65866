// Pages that flood the app's outlets: console lines while nobody reads
// standard output, and malformed bridge messages by the thousand. The app
// stays responsive, its memory bounded, and what it writes stays readable.

#include "e2e/Fixture.hpp"

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>

namespace e2e {
namespace {

using FloodE2e = E2eTest;

// The resident memory of a process in KiB, 0 if unknown.
long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

// A sanitizer build runs the app several times slower: its main thread
// keeps up with a gentler flood only, and its memory says nothing (freed
// blocks are held in quarantine). GCC links the runtime as libasan, clang
// into the program; either way the program's dynamic symbols name it.
bool sanitizerBuild() {
    static const bool sanitized = run({"nm", "-D", programPath()}).output.find(" __asan_init") != std::string::npos;
    return sanitized;
}
int perTick(int released) { return sanitizerBuild() ? released / 5 : released; }

// A page that a second after its load logs about 10,000 lines a second (in
// a release build), and five seconds after its load asks the bridge for an
// answer, which turns it green.
std::string chattyPage() {
    return R"JS(window.SCENARIO = {};
addEventListener('load', function () {
  var n = 0, pad = ' ' + 'x'.repeat(80);
  var until = Date.now() + 60000;
  function burst() {
    for (var i = 0; i < )JS" + std::to_string(perTick(100)) + R"JS(; i++) console.log('e2e: flood ' + (n++) + pad);
    if (Date.now() < until) setTimeout(burst, 10);
  }
  setTimeout(burst, 1000);
  setTimeout(function () {
    shell.call('NativeApi', 'nativeAction', []).then(function () {
      document.body.style.background = '#00A000';
    });
  }, 5000);
});)JS";
}

TEST_F(FloodE2e, AChattyPageWithStandardOutputUnreadLeavesTheAppResponsiveAndItsMemoryBounded) {
    App& app = launch(chattyPage());
    app.process().holdOutput(true);
    std::this_thread::sleep_for(3500ms);  // the pipe is full by now
    const long before = residentKiB(app.process().pid());
    const auto measured = std::chrono::steady_clock::now();

    // The bridge still answers, and the answer reaches the screen.
    Rgb seen;
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kProbeClean, 15s, &seen))
        << "no answer while standard output was unread; last " << seen << "\n" << app.transcript();
    // Lines that cannot go out are not kept: held, they grew the app by
    // about 5 MiB a second.
    std::this_thread::sleep_until(measured + 8s);
    const long after = residentKiB(app.process().pid());
    if (!sanitizerBuild()) {
        EXPECT_LT(after - before, 32 * 1024) << "KiB before " << before << ", 8 s later " << after;
    }

    // Read again: what was kept comes in order, and the gap says how many went.
    app.process().holdOutput(false);
    EXPECT_TRUE(app.out().waitFor(" lines dropped", 10s)) << app.transcript();
    std::istringstream text(app.out().text());
    long last = -1, flood = 0;
    bool ordered = true;
    for (std::string line; std::getline(text, line);) {
        auto at = line.find("console: e2e: flood ");
        if (at == std::string::npos) continue;
        long n = std::stol(line.substr(at + 20));
        ordered = ordered && n > last;
        last = n;
        ++flood;
    }
    EXPECT_TRUE(ordered);
    EXPECT_GT(flood, 0);

    // Unread again, the app still ends when asked, in the time an exit gives
    // an outlet that takes nothing.
    app.process().holdOutput(true);
    std::this_thread::sleep_for(1s);
    ::kill(app.process().pid(), SIGTERM);
    auto status = app.process().wait(10s);
    ASSERT_TRUE(status) << "still running 10 s after SIGTERM with standard output unread";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    app.process().holdOutput(false);
}

TEST(FloodE2eExit, TheLastLineBeforeAnExitIsWritten) {
    App app({.scenario = "window.SCENARIO = {}; for (var i = 0; i < 2000; i++) console.log('e2e: early ' + i);",
             .extraArguments = {"--exit-when-loaded"}});
    auto status = app.process().wait(30s);
    ASSERT_TRUE(status) << app.transcript();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << app.transcript();
    app.out().waitFor("\x01never", 3s);  // the reader's end of the pipe
    ASSERT_GT(app.out().size(), 0u);
    std::istringstream text(app.out().text());
    std::string line, lastLine;
    while (std::getline(text, line)) lastLine = line;
    EXPECT_EQ(lastLine.rfind("  | loaded ", 0), 0u) << app.transcript();
}

// Malformed messages, about 10,000 a second (in a release build) for three
// seconds, from a second after the page's load.
std::string malformedFlood() {
    return R"JS(window.SCENARIO = {};
addEventListener('load', function () {
  var until = Date.now() + 4000, sent = 0;
  function burst() {
    for (var i = 0; i < )JS" + std::to_string(perTick(200)) + R"JS(; i++)
      window.webkit.messageHandlers.shell.postMessage({ callbackId: 'bad.' + (sent++) });
    if (Date.now() < until) setTimeout(burst, 20);
    else console.log('e2e: sent ' + sent);
  }
  setTimeout(burst, 1000);
});)JS";
}

TEST_F(FloodE2e, MalformedMessagesByTheThousandGiveTheFirstFewLinesThenOneCountASecond) {
    App& app = launch(malformedFlood());
    const auto launched = std::chrono::steady_clock::now();
    auto sent = app.waitConsole("sent ", 20s);
    ASSERT_TRUE(sent) << app.transcript();
    const long count = std::stol(sent->substr(sent->find("sent ") + 5));
    std::this_thread::sleep_for(2500ms);  // the last summary falls due

    const std::string refused = "Refused a malformed script message: ";
    const std::size_t lines = app.err().count(refused);
    const std::size_t summaries = app.err().count(" more like this in the last second, the latest: " + refused);
    EXPECT_GT(count, 1000) << "the page sent too few to show anything";
    // The first five, and a summary for each second the app took to read them.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - launched);
    EXPECT_LE(lines, 5u + static_cast<std::size_t>(seconds.count()) + 2u) << app.transcript();
    EXPECT_GE(summaries, 2u) << app.transcript();

    // The summaries account for every message.
    long counted = static_cast<long>(lines - summaries);
    std::istringstream text(app.err().text());
    for (std::string line; std::getline(text, line);) {
        auto at = line.find(" more like this in the last second");
        if (at == std::string::npos) continue;
        auto start = line.rfind(' ', at - 1);
        counted += std::stol(line.substr(start + 1, at - start - 1));
    }
    EXPECT_EQ(counted, count) << app.transcript();
    EXPECT_TRUE(app.process().running());
}

} // namespace
} // namespace e2e

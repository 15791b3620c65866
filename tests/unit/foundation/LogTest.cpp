// The log outlets: bounded queues that drop and count what a slow reader
// cannot take, writers that never make the logging thread wait, and the
// throttle on diagnostics that outside input can repeat at will.

#include <gtest/gtest.h>

#include "platform/foundation/LogQueue.hpp"
#include "platform/foundation/LogThrottle.hpp"
#include "platform/foundation/LogWriter.hpp"

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using platform::log::LogQueue;
using platform::log::LogThrottle;
using platform::log::LogWriter;
using Lines = std::vector<std::string>;

struct QueueCase {
    const char* name;
    std::size_t maxLines, maxBytes;
    Lines pushed;
    Lines taken;
};
void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }

class LogQueueTable : public testing::TestWithParam<QueueCase> {};

TEST_P(LogQueueTable, KeepsOrderAndPutsOneCountWhereLinesWereDropped) {
    const auto& c = GetParam();
    LogQueue queue(c.maxLines, c.maxBytes);
    for (const auto& line : c.pushed) queue.push(line);
    EXPECT_EQ(queue.take(), c.taken);
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(queue.take(), Lines{});
}

INSTANTIATE_TEST_SUITE_P(
    Table, LogQueueTable,
    testing::Values(QueueCase{"WithinTheBounds", 4, 100, {"a", "b", "c"}, {"a", "b", "c"}},
                    QueueCase{"OverTheLineBoundAtTheEnd", 2, 100, {"a", "b", "c", "d", "e"}, {"a", "b", "3 lines dropped"}},
                    QueueCase{"OneDropped", 2, 100, {"a", "b", "c"}, {"a", "b", "1 line dropped"}},
                    // A short line fits where a long one did not: the count stands where the gap was.
                    QueueCase{"GapBeforeALineThatFits", 10, 10, {"aaaaaaaa", "bbbbb", "cccc", "dd"},
                              {"aaaaaaaa", "2 lines dropped", "dd"}},
                    QueueCase{"ALineLongerThanTheWholeBound", 10, 4, {"too long", "ok"}, {"1 line dropped", "ok"}}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST(LogQueue, RoomComesBackOnceTakenAndTheMarkerCanBeTheOutletsOwn) {
    LogQueue queue(1, 100, [](std::uint64_t n) { return "[" + std::to_string(n) + "]"; });
    EXPECT_TRUE(queue.push("a"));
    EXPECT_FALSE(queue.push("b"));
    EXPECT_EQ(queue.take(), (Lines{"a", "[1]"}));
    EXPECT_TRUE(queue.push("c"));
    EXPECT_EQ(queue.take(), (Lines{"c"}));
    EXPECT_EQ(queue.droppedInAll(), 1u);
}

// An outlet the test opens and closes: while closed, every write waits.
class Gate {
public:
    LogWriter::Write outlet() {
        return [this](const Lines& lines) {
            std::unique_lock lock(mutex_);
            ++waiting_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return open_; });
            --waiting_;
            written_.insert(written_.end(), lines.begin(), lines.end());
        };
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void waitForAWriteInProgress() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return waiting_ > 0; });
    }
    Lines written() {
        std::lock_guard lock(mutex_);
        return written_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int waiting_ = 0;
    Lines written_;
};

// The numbers of lines "line N" in order, the counts of "K lines dropped"
// added up, and whether anything else or anything out of order came.
struct Tally {
    std::vector<int> kept;
    std::uint64_t dropped = 0;
    bool inOrder = true;
};
Tally tally(const Lines& lines) {
    Tally t;
    for (const auto& line : lines) {
        if (line.rfind("line ", 0) == 0) {
            int n = std::stoi(line.substr(5));
            if (!t.kept.empty() && n <= t.kept.back()) t.inOrder = false;
            t.kept.push_back(n);
        } else if (auto at = line.find(" line"); at != std::string::npos && line.find("dropped") != std::string::npos) {
            t.dropped += std::stoull(line.substr(0, at));
        } else {
            t.inOrder = false;
        }
    }
    return t;
}

TEST(LogWriter, AnOutletThatDoesNotTakeLinesNeverHoldsUpTheLoggerAndLosesOnlyWhatItCounts) {
    Gate gate;
    LogWriter writer(LogQueue(100, 1 << 20), gate.outlet());
    writer.push("line 0");
    gate.waitForAWriteInProgress();  // the writer is stuck in the outlet
    for (int i = 1; i <= 5000; ++i) writer.push("line " + std::to_string(i));  // a hang here is the fault
    EXPECT_FALSE(writer.flush(std::chrono::milliseconds(50))) << "the stuck outlet took lines";

    gate.open();
    EXPECT_TRUE(writer.flush(std::chrono::seconds(30)));
    auto t = tally(gate.written());
    EXPECT_TRUE(t.inOrder) << testing::PrintToString(gate.written());
    ASSERT_FALSE(t.kept.empty());
    EXPECT_EQ(t.kept.front(), 0);
    EXPECT_EQ(t.kept.size(), 101u) << "the one in the outlet and a full queue";
    EXPECT_EQ(t.kept.size() + t.dropped, 5001u) << "every line is written or counted";
}

TEST(LogWriter, APipeNobodyReadsFillsAndThenEverythingKeptComesOutInOrder) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    constexpr int kLines = 200000;  // some MiB: far past the pipe and the queue
    {
        LogWriter writer(LogQueue(1000, 64 * 1024), platform::log::descriptorOutlet(fds[1]));
        for (int i = 0; i < kLines; ++i) writer.push("line " + std::to_string(i));  // a hang here is the fault

        std::string text;
        std::thread reader([&] {
            char buffer[65536];
            for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
        });
        EXPECT_TRUE(writer.flush(std::chrono::seconds(30)));
        writer.push("line " + std::to_string(kLines));  // after a flush, the queue takes lines again
        EXPECT_TRUE(writer.flush(std::chrono::seconds(30)));
        ::close(fds[1]);
        reader.join();

        Lines lines;
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        auto t = tally(lines);
        EXPECT_TRUE(t.inOrder);
        EXPECT_GT(t.dropped, 0u);
        EXPECT_EQ(t.kept.size() + t.dropped, static_cast<std::size_t>(kLines) + 1);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "line " + std::to_string(kLines));
    }
    ::close(fds[0]);
}

TEST(LogWriter, WritesWhatIsWaitingBeforeItEnds) {
    Lines written;
    {
        LogWriter writer(LogQueue(100, 1 << 20), [&](const Lines& lines) {
            written.insert(written.end(), lines.begin(), lines.end());
        });
        for (int i = 0; i < 50; ++i) writer.push("line " + std::to_string(i));
    }
    auto t = tally(written);
    EXPECT_TRUE(t.inOrder);
    EXPECT_EQ(t.kept.size(), 50u);
}

// The throttle on a fake clock.
class Throttle : public testing::Test {
protected:
    using Verdict = LogThrottle::Verdict;
    LogThrottle::Clock::time_point at(int ms) const { return start + std::chrono::milliseconds(ms); }
    // Sends `count` lines of `kind` spread evenly over [from, to) ms; the
    // lines written at once.
    Lines send(const std::string& kind, int count, int from, int to) {
        Lines written;
        for (int i = 0; i < count; ++i) {
            auto message = kind + " " + std::to_string(i);
            if (throttle.admit(kind, message, at(from + (to - from) * i / count)) == Verdict::Write)
                written.push_back(message);
        }
        return written;
    }
    LogThrottle throttle{3};
    const LogThrottle::Clock::time_point start{};
};

TEST_F(Throttle, AFloodGivesTheFirstFewThenOneSummaryASecond) {
    EXPECT_EQ(send("bad", 1000, 0, 500), (Lines{"bad 0", "bad 1", "bad 2"}));
    ASSERT_TRUE(throttle.nextDue());
    EXPECT_EQ(*throttle.nextDue(), at(1001));  // a second after the first line held (at 1 ms)
    EXPECT_EQ(throttle.due(at(900)), Lines{});
    EXPECT_EQ(throttle.due(at(1001)), Lines{"997 more like this in the last second, the latest: bad 999"});
    EXPECT_FALSE(throttle.nextDue());

    // Still flooding: summaries only.
    EXPECT_EQ(send("bad", 500, 1100, 1600), Lines{});
    EXPECT_EQ(throttle.due(at(2100)), Lines{"500 more like this in the last second, the latest: bad 499"});
    // A quiet second, and the kind starts afresh.
    EXPECT_EQ(send("bad", 4, 3200, 3300), (Lines{"bad 0", "bad 1", "bad 2"}));
    EXPECT_EQ(throttle.due(at(4300)), Lines{"bad 3"}) << "one held line is written as it was";
}

TEST_F(Throttle, KindsAreCountedApartAndAnExitTakesEveryCount) {
    EXPECT_EQ(send("a", 5, 0, 10), (Lines{"a 0", "a 1", "a 2"}));
    EXPECT_EQ(send("b", 10, 20, 30), (Lines{"b 0", "b 1", "b 2"}));
    EXPECT_EQ(throttle.due(at(40)), Lines{});
    EXPECT_EQ(throttle.due(at(40), true), (Lines{"2 more like this in the last second, the latest: a 4",
                                                 "7 more like this in the last second, the latest: b 9"}));
    EXPECT_FALSE(throttle.nextDue());
}

TEST_F(Throttle, LinesFewerThanTheFirstFewPassAsTheyCome) {
    for (int second = 0; second < 5; ++second) EXPECT_EQ(send("rare", 3, second * 2000, second * 2000 + 900).size(), 3u);
    EXPECT_FALSE(throttle.nextDue());
}

} // namespace

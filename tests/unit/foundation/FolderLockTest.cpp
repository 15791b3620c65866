/*
 * Checks a lock on a folder that one holder has at a time, with a limit on how long acquire waits
 * for it. Ownership moves with the object and ends at release, after which the next acquire
 * succeeds.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "platform/foundation/FolderLock.hpp"
#include "unit/foundation/TempDir.hpp"

using namespace std::chrono_literals;
using platform::FolderLock;

TEST(FolderLock, OneHolderAtATimeAndTheNextGetsItOnceReleased) {
    TempDir tmp;
    auto first = FolderLock::acquire(tmp.path(), 0ms);
    ASSERT_TRUE(first && first->held()) << (first ? "" : first.error().localizedDescription());

    const auto start = std::chrono::steady_clock::now();
    auto second = FolderLock::acquire(tmp.path(), 100ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms) << "gave up before its patience ran out";
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().code(), EWOULDBLOCK);

    FolderLock moved = std::move(*first);  // the lock goes with the object
    // The lock must survive the move: the object it came from may no longer release it.
    EXPECT_FALSE(FolderLock::acquire(tmp.path(), 0ms));
    moved.release();
    auto third = FolderLock::acquire(tmp.path(), 0ms);
    ASSERT_TRUE(third);
    EXPECT_TRUE(third->held());
}

TEST(FolderLock, AMissingFolderIsAnErrorNotAWait) {
    TempDir tmp;
    const auto start = std::chrono::steady_clock::now();
    auto lock = FolderLock::acquire(tmp / "missing", 10s);
    // Half the 10 s patience leaves room for a slow machine and still proves that the call did not
    // wait it out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    ASSERT_FALSE(lock);
    EXPECT_EQ(lock.error().code(), ENOENT);
}

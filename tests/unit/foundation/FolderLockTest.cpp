#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "platform/foundation/FolderLock.hpp"
#include "unit/foundation/TempDir.hpp"

using namespace std::chrono_literals;
using platform::FolderLock;

TEST(FolderLock, OneHolderAtATimeAndTheNextGetsItOnceReleased) {
    TempDir tmp;
    std::optional<platform::Error> error;
    auto first = FolderLock::acquire(tmp.path(), 0ms, error);
    ASSERT_TRUE(first.held()) << (error ? error->localizedDescription() : "");

    const auto start = std::chrono::steady_clock::now();
    auto second = FolderLock::acquire(tmp.path(), 100ms, error);
    EXPECT_FALSE(second.held());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms) << "gave up before its patience ran out";
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), EWOULDBLOCK);

    FolderLock moved = std::move(first);  // the lock goes with the object
    EXPECT_FALSE(FolderLock::acquire(tmp.path(), 0ms, error).held());
    moved.release();
    error.reset();
    EXPECT_TRUE(FolderLock::acquire(tmp.path(), 0ms, error).held());
    EXPECT_FALSE(error);
}

TEST(FolderLock, AMissingFolderIsAnErrorNotAWait) {
    TempDir tmp;
    std::optional<platform::Error> error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(FolderLock::acquire(tmp / "missing", 10s, error).held());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ENOENT);
}

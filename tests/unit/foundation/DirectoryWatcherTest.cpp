/*
 * Checks that file changes below a folder reach a callback in batches of relative paths, once a
 * quiet time given at the start has passed. The watcher calls back on its own thread, which stores
 * each batch in a shared list under a mutex and wakes the test waiting there. The list must
 * outlive the watcher, so each test declares it first. Sleeps longer than the quiet time show that
 * no further batch comes.
 */
#include "platform/foundation/DirectoryWatcher.hpp"
#include "unit/foundation/TempDir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Collects the watcher's batches from its thread.
struct Batches {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::vector<std::string>> seen;

    // The returned function holds a pointer to this object, so a Batches must not be moved or
    // destroyed while a watcher may still call it.
    platform::DirectoryWatcher::Callback callback() {
        return [this](const std::vector<std::string>& batch) {
            std::lock_guard lock(mutex);
            seen.push_back(batch);
            changed.notify_all();
        };
    }
    // The condition is tested before the first wait, so a batch that came in earlier counts too.
    // The count is a total since the start, not the number of new batches.
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = 5s) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return seen.size() >= count; });
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return seen.size();
    }
};

} // namespace

TEST(DirectoryWatcherTest, OneSaveOfSeveralFilesIsOneBatchAndLaterSavesAreAnother) {
    TempDir root;
    TempDir::write(root / "index.html", "v1");
    std::filesystem::create_directories(root / "js");
    Batches batches;
    auto watcher = platform::DirectoryWatcher::start(root.path(), 300ms, batches.callback());
    ASSERT_TRUE(watcher) << watcher.error().localizedDescription();

    // An editor's save: a temporary file renamed over the page, plus a script.
    TempDir::write(root / ".index.html.swp", "v2");
    std::filesystem::rename(root / ".index.html.swp", root / "index.html");
    TempDir::write(root / "js/app.js", "x");
    ASSERT_TRUE(batches.waitFor(1));
    // Twice the 300 ms quiet time, so a second batch from the same save would have arrived by now.
    std::this_thread::sleep_for(600ms);  // nothing more arrives for that save
    ASSERT_EQ(batches.count(), 1u);
    {
        // The watcher is still running and could add to the list, which may move its elements
        // while they are read.
        std::lock_guard lock(batches.mutex);
        const auto& batch = batches.seen[0];
        EXPECT_NE(std::find(batch.begin(), batch.end(), "index.html"), batch.end());
        EXPECT_NE(std::find(batch.begin(), batch.end(), "js/app.js"), batch.end());
    }

    TempDir::write(root / "index.html", "v3");
    ASSERT_TRUE(batches.waitFor(2));
}

TEST(DirectoryWatcherTest, FoldersMadeAfterTheStartAreWatchedToo) {
    TempDir root;
    Batches batches;
    auto watcher = platform::DirectoryWatcher::start(root.path(), 100ms, batches.callback());
    ASSERT_TRUE(watcher);
    std::filesystem::create_directories(root / "pages/deep");
    // Waiting for the batch of the new folders keeps the file below out of it, so the second batch
    // holds that one path and nothing else.
    ASSERT_TRUE(batches.waitFor(1));
    TempDir::write(root / "pages/deep/new.html", "x");
    ASSERT_TRUE(batches.waitFor(2));
    std::lock_guard lock(batches.mutex);
    EXPECT_EQ(batches.seen[1], std::vector<std::string>{"pages/deep/new.html"});
}

TEST(DirectoryWatcherTest, NoCallbackAfterDestructionAndMissingFolderIsAnError) {
    TempDir root;
    Batches batches;
    auto watcher = platform::DirectoryWatcher::start(root.path(), 200ms, batches.callback());
    ASSERT_TRUE(watcher);
    TempDir::write(root / "a.html", "x");
    watcher->reset();  // before the batch is due
    // Twice the 200 ms quiet time: a batch still pending after the watcher was destroyed would
    // have shown up.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(batches.count(), 0u);

    auto missing = platform::DirectoryWatcher::start(root / "missing", 100ms, batches.callback());
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().localizedDescription().find("missing"), std::string::npos);
}

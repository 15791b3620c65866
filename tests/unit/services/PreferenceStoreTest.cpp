/*
 * Checks how preferences are kept in memory, bounded, written to disk and read back after damage
 * or a kill. A store is loaded from its folder, changed in memory, and its encoded text is then
 * written as a separate step, so a change that is not saved is absent from the next load. The
 * fixture's save and reloaded wrap that round trip, and the later tests go below it to the durable
 * write itself and to the writer that queues texts and reports results through callbacks. The
 * fixture's tests work in a temporary folder of their own.
 */
#include "platform/foundation/DurableFile.hpp"
#include "platform/foundation/DurableWriter.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/services/preferences/PreferenceStore.hpp"
#include "unit/foundation/TempDir.hpp"

#include <gtest/gtest.h>

#include <boost/json.hpp>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using platform::services::PreferenceStore;
using platform::DurableWriter;
namespace fs = std::filesystem;

// Returns an empty string for a missing file as well as for an empty one, so a test that cares
// about the difference must also look at the folder's names.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Masks off the file type and keeps the permission bits. A failed stat gives 0, which cannot match
// the modes the tests expect.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Directory iteration has no set order, so the names are sorted to make them comparable. A missing
// folder throws.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Takes count + 2 bytes once encoded, because of the quotes; the size limits worked out below
// depend on that.
boost::json::value repeated(std::size_t count, char c) { return boost::json::string(std::string(count, c)); }

// Wraps the number 1 in depth arrays, so nested(2) is [[1]]. The number itself is not counted as a
// level: 64 is accepted below and 65 refused.
boost::json::value nested(std::size_t depth) {
    boost::json::value value = 1;
    for (std::size_t i = 0; i < depth; ++i) value = boost::json::array{std::move(value)};
    return value;
}

class PreferenceStoreTest : public testing::Test {
protected:
    // Stores and writes as the service does: change, then write the text.
    void save(const PreferenceStore& store) {
        // A failed ASSERT in a helper leaves the helper, not the calling test, which goes on to
        // its own checks.
        auto written = platform::writeFileDurably(store.folder(), PreferenceStore::kFileName, store.encode());
        ASSERT_TRUE(written) << written.error().localizedDescription();
    }
    // A fresh store with the default bound knows just what is on the disk, so it stands for the
    // next run of the app.
    PreferenceStore reloaded() {
        PreferenceStore store(folder);
        store.load();
        return store;
    }

    // Keep these three in this order: folder is built from home, and file from folder. The folder
    // itself does not exist yet; the first write creates it.
    TempDir home;
    std::string folder = (fs::path(home.path()) / "config" / "org.example.App").string();
    std::string file = folder + "/preferences.json";
};

TEST_F(PreferenceStoreTest, ValuesOfEveryKindComeBackAfterAReloadInTheOrderSet) {
    // The keys are deliberately out of alphabetical order, so a store that sorted them would fail
    // the order check. The literal for "big" has no exact double and becomes 9007199254740992.
    const std::vector<std::pair<std::string, boost::json::value>> cases = {
        {"text", "hello \"world\"\n\u00e9"},
        {"whole", 42},
        {"negative", -7},
        {"fraction", 0.25},
        {"big", 9007199254740993.0},
        {"flag", false},
        {"list", boost::json::array{1, "two", nullptr, boost::json::object{{"x", true}}}},
        {"object", boost::json::object{{"theme", "dark"}, {"size", 14}}},
        {"empty list", boost::json::array{}},
        {std::string(256, 'k'), "the longest key"},
        {"\u65e5\u672c", "a key in another script"},
    };
    PreferenceStore store(folder);
    // Loading with no folder on the disk gives an empty store that can be changed.
    store.load();
    EXPECT_TRUE(store.keys().empty());
    for (const auto& [key, value] : cases) ASSERT_TRUE(store.set(key, value)) << key;
    save(store);

    auto again = reloaded();
    ASSERT_TRUE(again.writable());
    std::vector<std::string> order;
    for (const auto& [key, value] : cases) {
        order.push_back(key);
        const auto* seen = again.get(key);
        // get returns a pointer that is null for an unknown key, so this must stop the test before
        // the dereference.
        ASSERT_TRUE(seen) << key;
        EXPECT_EQ(*seen, value) << key;
    }
    EXPECT_EQ(again.keys(), order);
    // The write made the folder and the file, and both must be closed to group and others.
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);

    // A value set again keeps its place; remove and clear reach the file too.
    ASSERT_TRUE(again.set("text", "changed"));
    // Two answers in one: the result says whether the call was accepted, the bool inside it
    // whether the key was there. Removing an unknown key is therefore a success holding false.
    auto removed = again.remove("whole");
    ASSERT_TRUE(removed);
    EXPECT_TRUE(*removed);
    auto missing = again.remove("never set");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
    save(again);
    auto third = reloaded();
    EXPECT_EQ(*third.get("text"), boost::json::value("changed"));
    EXPECT_EQ(third.get("whole"), nullptr);
    EXPECT_EQ(third.keys().front(), "text");
    ASSERT_TRUE(third.clear());
    save(third);
    EXPECT_TRUE(reloaded().keys().empty());
    // Clearing leaves an empty object on the disk rather than no file.
    EXPECT_EQ(contentOf(file), "{}");
}

TEST_F(PreferenceStoreTest, AChangeBeyondABoundIsRefusedWithItsLimitAndChangesNothing) {
    PreferenceStore store(folder, 1000);
    store.load();
    ASSERT_TRUE(store.set("kept", "old"));
    struct Case {
        std::string key;
        boost::json::value value;
        std::string message;
    };
    // The sizes count the encoded text. {"kept":"old","big":"..."} has 21 bytes around the 1002 of
    // the quoted value, making 1023. Replacing "kept" drops its old value from the count: 9 bytes
    // around 992 make 1001, one too many.
    const std::vector<Case> cases = {
        {"", 1, "The key must not be empty."},
        {std::string(257, 'k'), 1, "The key is longer than 256 bytes."},
        {"deep", nested(65), "The value nests arrays and objects deeper than 64 levels."},
        {"big", repeated(1000, 'x'),
         "The preferences would take 1023 bytes, more than the 1000 bytes they may hold; nothing was changed."},
        {"kept", repeated(990, 'x'),
         "The preferences would take 1001 bytes, more than the 1000 bytes they may hold; nothing was changed."},
    };
    for (const auto& c : cases) {
        auto result = store.set(c.key, c.value);
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error().localizedDescription(), c.message);
        // The refused change must leave no trace, whether it would have added a key or replaced
        // the value of an existing one.
        EXPECT_EQ(store.keys(), std::vector<std::string>{"kept"}) << c.message;
        EXPECT_EQ(*store.get("kept"), boost::json::value("old")) << c.message;
    }
    // At the bounds themselves a change is made.
    EXPECT_TRUE(store.set("deep", nested(64)));
    // "deep" has to go before the next step, whose arithmetic assumes that "kept" is the sole
    // other entry.
    ASSERT_TRUE(store.remove("deep"));
    // The text with an empty "fill" takes 24 bytes, so 976 characters bring it to exactly 1000,
    // the largest size allowed.
    const std::size_t room = 1000 - std::string(R"({"kept":"old","fill":""})").size();
    ASSERT_TRUE(store.set("fill", repeated(room, 'x')));
    EXPECT_EQ(store.encode().size(), 1000u);
    // An overlong key is an error for remove too, not a plain "was not there".
    EXPECT_FALSE(store.remove(std::string(257, 'k')));

    // The default bound is 1 MiB, and the message says so.
    PreferenceStore full(folder + "-full");
    full.load();
    // The value alone fills 1 MiB, so the key and punctuation push the text over.
    auto result = full.set("huge", repeated(std::size_t{1} << 20, 'x'));
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().localizedDescription().find("more than the 1 MiB they may hold"), std::string::npos)
        << result.error().localizedDescription();
}

TEST_F(PreferenceStoreTest, ADamagedFileIsReadAsEmptyMovedAsideWithOneLineAndNeverOverwritten) {
    // The last entry is valid JSON of 2009 bytes; it counts as damaged because of the bound of
    // 1000 given to the store.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"cut short", R"({"theme": "da)"},
        {"not an object", R"(["theme", "dark"])"},
        {"a bare value", R"("dark")"},
        {"not JSON", "theme=dark\n"},
        {"empty", ""},
        {"larger than the bound", "{\"k\": \"" + std::string(2000, 'x') + "\"}"},
    };
    for (const auto& [name, text] : cases) {
        // Starts from an empty folder, so the counts of names below belong to this case alone.
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The temporary stream closes at the end of the statement, so the bytes are in the file
        // before load reads it.
        std::ofstream(file, std::ios::binary) << text;
        // Must exist before load, which is when the line is logged.
        platform::log::Capture capture;
        PreferenceStore store(folder, 1000);
        store.load();
        EXPECT_TRUE(store.keys().empty()) << name;
        EXPECT_TRUE(store.writable()) << name;
        const auto lines = capture.systemLines();
        ASSERT_EQ(lines.size(), 1u) << name;
        EXPECT_NE(lines[0].find("were damaged"), std::string::npos) << lines[0];
        // The damaged file is kept, whole, under a name the line gives.
        auto names = namesIn(folder);
        ASSERT_EQ(names.size(), 1u) << name;
        EXPECT_TRUE(names[0].starts_with("preferences.json.damaged-")) << names[0];
        EXPECT_NE(lines[0].find(names[0]), std::string::npos) << lines[0];
        EXPECT_EQ(contentOf(folder + "/" + names[0]), text) << name;

        // The next change starts a fresh file beside it.
        ASSERT_TRUE(store.set("theme", "light"));
        save(store);
        // The damaged copy and the new preferences.json.
        EXPECT_EQ(namesIn(folder).size(), 2u) << name;
        EXPECT_EQ(contentOf(file), R"({"theme":"light"})") << name;
    }

    // A second damaged file on the same second keeps the first one's copy.
    std::ofstream(file) << "{";
    platform::log::Capture capture;
    PreferenceStore store(folder, 1000);
    store.load();
    EXPECT_EQ(namesIn(folder).size(), 2u);  // both damaged copies; no preferences.json
}

// Unlike a damaged file, which is moved aside so that the store can start afresh, something that
// cannot be moved leaves the store not writable. set and clear then return an error, so no later
// save is prompted that would replace what is there.
TEST_F(PreferenceStoreTest, AFileThatCannotBeReadIsLeftAloneAndChangesAreRefused) {
    fs::create_directories(file);  // a folder where the file should be: no regular file
    platform::log::Capture capture;
    PreferenceStore folderInTheWay(folder);
    folderInTheWay.load();
    EXPECT_EQ(capture.systemLines().size(), 1u);
    // A folder cannot be linked aside: nothing is changed then.
    EXPECT_FALSE(folderInTheWay.writable());
    auto refused = folderInTheWay.set("theme", "dark");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().localizedDescription().find("nothing is changed"), std::string::npos)
        << refused.error().localizedDescription();
    EXPECT_FALSE(folderInTheWay.clear());
    EXPECT_TRUE(fs::is_directory(file));
}

TEST_F(PreferenceStoreTest, AWriteReplacesTheFileWholeByRenameAndTakesOverAKilledRunsWorkFile) {
    PreferenceStore store(folder);
    store.load();
    // The two values differ by one digit, so whichever text a reader sees tells which write it
    // came from.
    ASSERT_TRUE(store.set("v", 1));
    save(store);
    // A reader that opened the old file keeps reading it whole: the new one
    // comes under the name, the old one is not rewritten in place.
    const int reader = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    // A work file a killed run left, half written.
    std::ofstream(file + ".new") << R"({"v":)";
    ASSERT_TRUE(store.set("v", 2));
    save(store);
    char buffer[64] = {};
    // Reads through the descriptor opened before the second write, which still refers to the old
    // file after the rename. A failed read gives an empty string below and so fails the
    // comparison.
    const ssize_t n = ::pread(reader, buffer, sizeof buffer - 1, 0);
    ::close(reader);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), R"({"v":1})");
    // Had the write added to the leftover work file instead of starting it anew, this would read
    // {"v":{"v":2}.
    EXPECT_EQ(contentOf(file), R"({"v":2})");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"preferences.json"});
}

// A process killed at any moment of its writes leaves the old file or the
// new one, whole: the kill lands at a different point in each round.
TEST_F(PreferenceStoreTest, AKillMidWriteLeavesTheOldFileOrTheNewOneWhole) {
    // The texts differ in letter and length, 300008 and 200008 bytes, so a mixture or a cut-off
    // text equals neither. Both fit the default bound, so a store can load them.
    const std::string a = R"({"v":")" + std::string(300000, 'a') + R"("})";
    const std::string b = R"({"v":")" + std::string(200000, 'b') + R"("})";
    // Puts a whole file in place first, for a kill that lands before the child has finished a
    // write.
    ASSERT_TRUE(platform::writeFileDurably(folder, PreferenceStore::kFileName, a));
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Writes b and a in turn until killed. The delay before the kill grows from 1 ms in
            // the first round to 29.5 ms in the last. On a failed write _exit ends the child at
            // once, without running the exit handlers inherited from the test process.
            for (int i = 0;; ++i)
                if (!platform::writeFileDurably(folder, PreferenceStore::kFileName, i % 2 ? a : b)) ::_exit(3);
        }
        ::usleep(static_cast<useconds_t>(1000 + round * 1500));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that left through _exit(3) was not ended by a signal, so a write error is not
        // mistaken for a survived kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own: " << status;
        const std::string seen = contentOf(file);
        EXPECT_TRUE(seen == a || seen == b) << "round " << round << ": a torn file of " << seen.size() << " bytes";
        PreferenceStore store(folder);
        store.load();
        EXPECT_TRUE(store.get("v")) << "round " << round;
    }
}

TEST_F(PreferenceStoreTest, TheWriterFoldsWaitingTextsAndAnswersEveryOneInOrder) {
    // Declared outside the writer's scope because the callbacks use both until the writer is gone.
    // They may run on another thread, hence the mutex.
    std::vector<int> answered;
    std::mutex mutex;
    {
        DurableWriter writer(folder, PreferenceStore::kFileName);
        for (int i = 0; i < 200; ++i)
            writer.submit("{\"v\":" + std::to_string(i) + "}", [&, i](const platform::Result<void>& result) {
                // The index is captured by value, as the loop variable moves on before the answer
                // comes. Failures are not recorded, so the count of 200 below also shows that no
                // write failed.
                std::lock_guard lock(mutex);
                if (result) answered.push_back(i);
            });
        // The content is read right after this, so flush must not return before the newest text is
        // in the file.
        writer.flush();
        EXPECT_EQ(contentOf(file), R"({"v":199})");
        // No flush follows, so the destructor has to write this text. The empty callback shows
        // that an answer is optional.
        writer.submit(R"({"v":"last"})", {});
    }  // going away writes what waits
    EXPECT_EQ(contentOf(file), R"({"v":"last"})");
    ASSERT_EQ(answered.size(), 200u);
    EXPECT_TRUE(std::is_sorted(answered.begin(), answered.end()));

    // A failed write is said to each waiting call.
    const std::string blocked = home.path() + "/blocked";
    std::ofstream(blocked) << "a file where the folder should be";
    // The parent of the wanted folder is a regular file, so the folder cannot be created and the
    // write fails with the system's "Not a directory".
    DurableWriter writer(blocked + "/config", PreferenceStore::kFileName);
    std::optional<std::string> failure;
    writer.submit("{}", [&](const platform::Result<void>& result) {
        std::lock_guard lock(mutex);
        if (!result) failure = result.error().localizedDescription();
    });
    // The callback writes to failure, a local that is destroyed before the writer, so it must have
    // run by the time this returns.
    writer.flush();
    std::lock_guard lock(mutex);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("Not a directory"), std::string::npos) << *failure;
}

} // namespace

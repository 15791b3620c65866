// The cookie file check that runs before the engine opens its store.

#include "platform/foundation/Log.hpp"
#include "platform/gtk/CookieStore.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace {

namespace fs = std::filesystem;
using platform::gtk::cookieStoreDamage;
using platform::gtk::setAsideDamagedCookieStore;

// Gives each case a directory of its own and removes it with all its contents at scope end, so
// journals and renamed stores go too.
struct Folder {
    Folder() {
        std::string pattern = (fs::temp_directory_path() / "lv-cookies-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so the pattern must be a mutable
        // string. A constructor can't use ASSERT_*, which returns, so failure throws.
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~Folder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the test run.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

// A store as libsoup keeps it, with `rows` cookies (enough to span pages).
void writeStore(const std::string& path, int rows) {
    sqlite3* db = nullptr;
    // A failed ASSERT_* here leaves only this helper: the test is marked failed, but its caller
    // carries on with whatever file exists.
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, name TEXT, value TEXT, host TEXT, "
                           "path TEXT, expiry INTEGER, lastAccessed INTEGER, isSecure INTEGER, isHttpOnly INTEGER, "
                           "sameSite INTEGER);"
                           "CREATE INDEX byName ON moz_cookies(name);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // One transaction for all rows; otherwise each INSERT would commit on its own, which is far
    // slower.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    for (int i = 0; i < rows; ++i) {
        // With 200-byte values, 200 rows hold over 40,000 bytes, about ten pages of 4096, so
        // halving the file or damaging its third page hits real content.
        const std::string insert = "INSERT INTO moz_cookies (name, value, host) VALUES ('n" + std::to_string(i) +
                                   "', '" + std::string(200, 'v') + "', 'localhost');";
        ASSERT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    }
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    // Closed before returning, because callers go on to cut or overwrite the file directly.
    sqlite3_close(db);
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(CookieStore, OnlyADamagedFileIsCalledDamaged) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool damaged;
    } cases[] = {
        {"missing", [](const std::string&) {}, false},
        {"empty (a fresh store)", [](const std::string& p) { writeText(p, ""); }, false},
        {"a sound store", [](const std::string& p) { writeStore(p, 200); }, false},
        {"garbage", [](const std::string& p) { writeText(p, std::string(8192, 'g')); }, true},
        {"a header and nothing else", [](const std::string& p) { writeText(p, std::string("SQLite format 3") + '\0'); },
         true},
        {"cut in half",
         [](const std::string& p) {
             writeStore(p, 200);
             fs::resize_file(p, fs::file_size(p) / 2);
         },
         true},
        {"a page header overwritten",
         [](const std::string& p) {
             writeStore(p, 200);
             // Opening with both in and out keeps the existing content; out alone would truncate
             // the file.
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             // Offset 8192 is the start of the third 4096-byte page, where its b-tree header sits;
             // the file's own header on the first page stays intact.
             f.seekp(2 * 4096);
             f << std::string(64, '\x7f');
         },
         true},
    };
    for (const auto& c : cases) {
        Folder folder;
        const std::string store = folder.path + "/cookies.sqlite";
        c.make(store);
        EXPECT_EQ(cookieStoreDamage(store).has_value(), c.damaged) << c.name << ": " << cookieStoreDamage(store).value_or("sound");
    }
}

TEST(CookieStore, ADamagedStoreAndItsJournalAreMovedAsideWithTheDateOneLineSaysSo) {
    Folder folder;
    const std::string store = folder.path + "/cookies.sqlite";
    writeText(store, std::string(8192, 'g'));
    writeText(store + "-journal", "");  // no hot journal: one would make the file unreadable read-only
    platform::log::Capture capture;

    EXPECT_TRUE(setAsideDamagedCookieStore(store));
    EXPECT_FALSE(fs::exists(store));
    EXPECT_FALSE(fs::exists(store + "-journal"));
    std::vector<std::string> aside;
    for (const auto& entry : fs::directory_iterator(folder.path)) aside.push_back(entry.path().filename().string());
    // Directory order is unspecified. Sorting puts the store first, since its name is a prefix of
    // its journal's.
    std::sort(aside.begin(), aside.end());
    ASSERT_EQ(aside.size(), 2u);
    // cookies.sqlite.damaged-YYYY-MM-DD-HHMMSS, the journal beside it.
    EXPECT_TRUE(aside[0].starts_with("cookies.sqlite.damaged-20")) << aside[0];
    // The time varies from run to run, so only the length is compared: 40 characters.
    EXPECT_EQ(aside[0].size(), std::string("cookies.sqlite.damaged-2026-12-19-063012").size()) << aside[0];
    EXPECT_EQ(aside[1], aside[0] + "-journal");
    EXPECT_EQ(fs::file_size(folder.path + "/" + aside[0]), 8192u) << "the damaged data was not kept";

    const auto lines = capture.systemLines();
    // Two files moved, yet a single line is logged.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("The cookie store " + store + " was damaged (")) << lines[0];
    EXPECT_NE(lines[0].find(aside[0]), std::string::npos) << lines[0];

    // A sound store stays where it is, silently.
    capture.clear();
    // The path is free again after the move, so this creates a new database rather than opening
    // the garbage.
    writeStore(store, 3);
    // True here as well, though nothing is moved: the result alone doesn't tell the two outcomes
    // apart.
    EXPECT_TRUE(setAsideDamagedCookieStore(store));
    EXPECT_TRUE(fs::exists(store));
    EXPECT_TRUE(capture.systemLines().empty());
}

} // namespace

// Another user of the machine reaches nothing of the app: not what it keeps
// for the user on disk (logins, stored pages, caches), and not the app itself
// through a remote inspector that a variable in the environment would open.

#include "e2e/Fixture.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using OtherUsersE2e = E2eTest;

// Folders that other users may enter, as a home folder is, so that only the
// app's own modes keep them out.
struct OpenFolder {
    OpenFolder() {
        std::string pattern = (fs::temp_directory_path() / "loopview-e2e-users-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
        fs::permissions(path, fs::perms(0755));
    }
    ~OpenFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

// The process's umask for the life of the object.
struct Umask {
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

// Runs a command as the user `nobody`; its status.
int asNobody(const std::vector<std::string>& command) {
    std::vector<std::string> argv{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    argv.insert(argv.end(), command.begin(), command.end());
    return run(argv).status;
}

// Items below `root` (not `root` itself) that grant group or others anything.
std::vector<std::string> openItemsBelow(const std::string& root) {
    std::vector<std::string> open;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        if (st.st_mode & 077) open.push_back(it->path().string() + " " + std::to_string(st.st_mode & 0777));
    }
    return open;
}

TEST_F(OtherUsersE2e, AnotherUserReadsNothingTheAppKeepsForTheUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to try the files as the user nobody";
    OpenFolder base;
    const std::string library = base.path + "/library", xdg = base.path + "/xdg";
    const Umask usual(022);
    // What an older build left under the same umask: a wide folder and file.
    fs::create_directories(library + "/WebKit");
    std::ofstream(library + "/WebKit/left-over.db") << "old logins";
    fs::permissions(library + "/WebKit/left-over.db", fs::perms(0644));
    std::string transcript;
    {
        App app({.scenario = "window.SCENARIO = {};\n"
                             "localStorage.setItem('owner', 'me');\n"
                             "document.cookie = 'session=s3cret; max-age=3600; path=/';\n"
                             "const open = indexedDB.open('notes', 1);\n"
                             "open.onupgradeneeded = () => open.result.createObjectStore('notes');\n"
                             "open.onsuccess = () => {\n"
                             "  const tx = open.result.transaction('notes', 'readwrite');\n"
                             "  tx.objectStore('notes').put('private note', 1);\n"
                             "  tx.oncomplete = () => console.log('e2e: stored');\n"
                             "};",
                 .library = library,
                 .xdg = xdg});
        ASSERT_TRUE(app.waitConsole("stored", 30s)) << app.transcript();
        std::this_thread::sleep_for(1500ms);  // local storage and cookies reach the disk lazily
        app.process().terminate();
        transcript = app.transcript();
    }
    EXPECT_NE(transcript.find("Other users could read the app's files: made 3 items private to this user in " +
                              library + "."),
              std::string::npos)
        << transcript;
    ASSERT_TRUE(fs::exists(library + "/WebKit/cookies.sqlite")) << transcript;

    EXPECT_EQ(fs::status(library).permissions(), fs::perms(0700));
    for (const std::string& root : {library, xdg + "/data", xdg + "/cache"})
        EXPECT_EQ(openItemsBelow(root), std::vector<std::string>{}) << root;
    // The user nobody can read the test's open folder, and none of the app's.
    ASSERT_EQ(asNobody({"ls", base.path}), 0) << "the check itself does not work";
    for (const std::string& item : {library, library + "/WebKit", library + "/WebKit/cookies.sqlite",
                                    library + "/WebKit/left-over.db"})
        EXPECT_NE(asNobody({"cat", item}), 0) << item;
    EXPECT_NE(asNobody({"ls", library}), 0);
}

// The web engine opens an inspector on TCP, with no authentication, when
// either variable names an address; only --inspect (or --automation, whose
// driver sets one) may keep them.
TEST_F(OtherUsersE2e, InspectorVariablesInTheEnvironmentOpenNoPort) {
    const std::map<std::string, std::string> inspector{{"WEBKIT_INSPECTOR_SERVER", "127.0.0.1:59231"},
                                                       {"WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:59232"}};
    auto listening = [] { return run({"ss", "-Hltn"}).output; };
    // The engine takes one of the two (the HTTP one when both are set).
    auto inspectorListens = [&] {
        const std::string ports = listening();
        return ports.find(":59231 ") != std::string::npos || ports.find(":59232 ") != std::string::npos;
    };
    {
        App& app = launch({.scenario = "window.SCENARIO = {};", .environment = inspector});
        ASSERT_TRUE(app.waitConsole("loaded", 20s)) << app.transcript();
        std::this_thread::sleep_for(500ms);
        EXPECT_FALSE(inspectorListens()) << listening();
        EXPECT_EQ(app.err().count("Ignoring WEBKIT_INSPECTOR_SERVER and WEBKIT_INSPECTOR_HTTP_SERVER from the "
                                  "environment: a remote inspector would let any local user drive the app "
                                  "(--inspect keeps it)."),
                  1u)
            << app.transcript();
    }
    app_.reset();
    // Asked for, the inspector is there: the check above sees such a port.
    App& inspected = launch({.scenario = "window.SCENARIO = {};", .extraArguments = {"--inspect"},
                             .environment = inspector});
    ASSERT_TRUE(inspected.waitConsole("loaded", 20s)) << inspected.transcript();
    EXPECT_TRUE(eventually(inspectorListens, 5s)) << listening();
    EXPECT_EQ(inspected.err().count("Ignoring WEBKIT_INSPECTOR"), 0u) << inspected.transcript();
}

} // namespace
} // namespace e2e

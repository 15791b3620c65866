// A Library folder in a bad state: a damaged cookie store is set aside and
// cookies are kept again; a Library "folder" that is a file leaves the app
// running with storage in memory.

#include "e2e/Fixture.hpp"
#include "e2e/KeptFolder.hpp"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using DamagedLibraryE2e = E2eTest;

// The cookies the page finds, then a cookie of its own that outlives the
// session (so it goes to the store on disk).
const char* kCookieScenario = "window.SCENARIO = {};\n"
                              "console.log('e2e: cookies ' + (document.cookie || 'none'));\n"
                              "document.cookie = 'kept=yes; max-age=3600; path=/';";

// One launch until the page has said `text`; the line, or nullopt.
std::optional<std::string> runUntil(const App::Options& options, const std::string& text, std::string& transcript) {
    App app(options);
    auto line = app.waitConsole(text, 30s);
    std::this_thread::sleep_for(1500ms);  // the store is written lazily
    int status = app.process().terminate();
    transcript = app.transcript();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) transcript += "\nwait status " + std::to_string(status);
    return line;
}

TEST_F(DamagedLibraryE2e, ADamagedCookieStoreIsSetAsideAndCookiesAreKeptAgain) {
    KeptFolder library, xdg;
    fs::create_directories(library.path + "/WebKit");
    std::ofstream(library.path + "/WebKit/cookies.sqlite", std::ios::binary) << std::string(16384, 'g');
    const App::Options options{.scenario = kCookieScenario, .library = library.path, .xdg = xdg.path};
    std::string transcript;

    auto first = runUntil(options, "cookies ", transcript);
    ASSERT_TRUE(first) << transcript;
    EXPECT_EQ(*first, "console: e2e: cookies none") << transcript;
    EXPECT_NE(transcript.find("The cookie store " + library.path + "/WebKit/cookies.sqlite was damaged ("),
              std::string::npos)
        << transcript;
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(library.path + "/WebKit"))
        if (entry.path().filename().string().starts_with("cookies.sqlite.damaged-")) ++aside;
    EXPECT_EQ(aside, 1) << "the damaged store was not kept aside";

    auto second = runUntil(options, "cookies ", transcript);
    ASSERT_TRUE(second) << transcript;
    EXPECT_EQ(*second, "console: e2e: cookies kept=yes") << "the cookie was not kept\n" << transcript;
    EXPECT_EQ(transcript.find("was damaged"), std::string::npos) << "the fresh store was called damaged\n" << transcript;
}

TEST_F(DamagedLibraryE2e, ALibraryThatIsAFileRunsOnWithStorageInMemory) {
    KeptFolder root{"damaged"};
    const std::string file = root.path + "/library";
    std::ofstream(file) << "not a folder\n";
    App::Options options;
    options.scenario = "window.SCENARIO = {}; localStorage.setItem('k', 'v');\n"
                       "console.log('e2e: stored ' + localStorage.getItem('k'));";
    options.extraArguments = {"--library", file};  // the last one counts
    App& app = launch(options);
    EXPECT_TRUE(app.waitConsole("stored v", 10s)) << app.transcript();
    // Staging keeps its own line and outcome.
    EXPECT_TRUE(app.err().waitFor("Error creating NoCloud directory: " + file + "/NoCloud", 1s)) << app.transcript();
    EXPECT_TRUE(app.err().waitFor("Cannot make the web engine's folder " + file +
                                      "/WebKit: Not a directory; this run keeps what pages store in memory only.",
                                  1s))
        << app.transcript();
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(app.process().running()) << app.transcript();
    EXPECT_TRUE(waitForPixel(app.window(), 195, 600, kMainColour, 10s)) << "the page is not shown";
    EXPECT_TRUE(fs::is_regular_file(file)) << "the file was replaced";
}

} // namespace
} // namespace e2e

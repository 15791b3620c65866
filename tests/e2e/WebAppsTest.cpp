// Web apps as the common tool chains build them: a client-side router's
// routes across a reload, asset requests that stay 404, folders with relative
// links, an origin (and what was stored under it) that outlives a launch,
// and a framework's dev server driving the main view.

#include "e2e/Fixture.hpp"
#include "e2e/KeptFolder.hpp"
#include "e2e/PageServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The test bundle's configuration with `extra` members added.
std::string configWith(const std::string& extra,
                       const std::string& allow = R"("http://localhost:*", "http://127.0.0.1:*", "about:blank")") {
    return R"({"plugins": {"AppInfo": "AppInfo"}, "allowNavigation": [)" + allow + "]" +
           (extra.empty() ? "" : ", " + extra) + "}";
}

// What a router's production build looks like: one index.html whose module
// script, at an absolute address under /assets, draws every route. Its first
// visit pushes /about and reloads there, as a person pressing F5 would.
std::map<std::string, std::string> routerBuild() {
    return {
        {"index.html",
         "<!doctype html><html><head><meta charset=\"utf-8\">"
         "<script type=\"module\" src=\"/assets/index-4f2a9c.js\"></script></head>"
         "<body style=\"margin:0;background:#2040C0\"><div id=\"root\"></div></body></html>"},
        {"assets/index-4f2a9c.js",
         "const say = (text) => console.log('e2e: ' + text);\n"
         "say('route ' + location.pathname + ' shell=' + typeof window.shell);\n"
         "if (location.pathname === '/') {\n"
         "  history.pushState({}, '', '/about');\n"
         "  location.reload();\n"
         "} else {\n"
         "  fetch('/assets/chunk-missing.js').then((r) => say('asset ' + r.status + ' body ' + r.headers.get('content-length')));\n"
         "}\n"},
    };
}

// A folder of its own with a relative script: it runs only when the folder
// is asked for with its slash.
std::map<std::string, std::string> docsFolder() {
    return {
        {"scenario.js", "window.SCENARIO = {}; if (location.pathname === '/') location.href = '/docs?from=start';"},
        {"docs/index.html", "<!doctype html><html><head><meta charset=\"utf-8\"><script src=\"app.js\"></script>"
                            "</head><body></body></html>"},
        {"docs/app.js", "console.log('e2e: docs script ran at ' + location.pathname + location.search);"},
    };
}

TEST(WebAppsE2e, ARoutersPageComesBackAtItsRouteAfterAReloadAndItsMissingAssetStays404) {
    struct Case {
        const char* label;
        App::Options options;
    };
    Case cases[] = {
        {"packaged, fallback configured",
         {.files = routerBuild(), .config = configWith(R"("server": {"fallback": "index.html"})")}},
        {"dev mode, nothing configured", {.files = routerBuild(), .config = configWith(""), .devMode = true}},
    };
    for (auto& c : cases) {
        App app(c.options);
        EXPECT_TRUE(app.waitConsole("route / shell=object", 30s)) << c.label << "\n" << app.transcript();
        EXPECT_TRUE(app.waitConsole("route /about shell=object", 15s)) << c.label << "\n" << app.transcript();
        EXPECT_TRUE(app.waitConsole("asset 404 body null", 10s)) << c.label << "\n" << app.transcript();
        EXPECT_EQ(app.err().count("Main view: HTTP"), 0u) << c.label << "\n" << app.transcript();
    }
}

// Without the member the server's plain answers stand: /about is a 404
// without a body. The main view says so in one line and shows the error page
// (or a page of ours) instead of a blank window.
TEST(WebAppsE2e, WithoutTheFallbackAReloadedRouteShowsTheErrorPageAndSaysWhy) {
    struct Case {
        const char* label;
        std::string extra;
        const char* shown;  // what the shown page says on the console, empty: nothing to say (ours)
    };
    auto files = routerBuild();
    files["error.html"] = "<!doctype html><script>console.log('e2e: error page shown')</script>";
    for (const auto& c : std::vector<Case>{{"with an error page", R"("errorPage": "error.html")", "error page shown"},
                                           {"without one", "", ""}}) {
        App app({.files = files, .config = configWith(c.extra)});
        const int port = app.port();
        ASSERT_TRUE(app.waitConsole("route / shell=object", 30s)) << c.label << "\n" << app.transcript();
        const std::string line = "Main view: HTTP 404 for http://localhost:" + std::to_string(port) + "/about";
        EXPECT_TRUE(app.err().waitFor(line, 15s)) << c.label << "\n" << app.transcript();
        if (*c.shown) {
            EXPECT_TRUE(app.waitConsole(c.shown, 10s)) << c.label << "\n" << app.transcript();
        } else {
            // Our page: white, with dark text, where the router's page was blue.
            Rgb seen;
            EXPECT_TRUE(waitForPixel(app.window(), 195, 600, Rgb::hex("#FFFFFF"), 10s, &seen))
                << c.label << " last " << seen << "\n" << app.transcript();
        }
        EXPECT_EQ(app.out().count("route /about"), 0u) << c.label << "\n" << app.transcript();
    }
}

TEST(WebAppsE2e, AFolderAskedForWithoutItsSlashMovesToItSoItsRelativeScriptRuns) {
    struct Case {
        const char* label;
        App::Options options;
    };
    Case cases[] = {
        {"configured", {.files = docsFolder(), .config = configWith(R"("server": {"folderRedirects": true})")}},
        {"dev mode", {.files = docsFolder(), .config = configWith(""), .devMode = true}},
    };
    for (auto& c : cases) {
        App app(c.options);
        EXPECT_TRUE(app.waitConsole("docs script ran at /docs/?from=start", 30s)) << c.label << "\n" << app.transcript();
    }
}

// Holds a port on the IPv4 loopback address while alive, as another program would.
class PortHolder {
public:
    explicit PortHolder(int port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 1) == 0;
    }
    ~PortHolder() { ::close(fd_); }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    bool ok() const { return ok_; }

private:
    int fd_;
    bool ok_ = false;
};

// What the page finds in its IndexedDB, then its own mark there.
std::string indexedDbScenario(const std::string& mark) {
    return "window.SCENARIO = {};\n"
           "const open = indexedDB.open('e2e', 1);\n"
           "open.onupgradeneeded = () => open.result.createObjectStore('kv');\n"
           "open.onsuccess = () => {\n"
           "  const tx = open.result.transaction('kv', 'readwrite');\n"
           "  const store = tx.objectStore('kv');\n"
           "  const get = store.get('owner');\n"
           "  get.onsuccess = () => { console.log('e2e: idb holds ' + get.result); store.put('" + mark + "', 'owner'); };\n"
           "  tx.oncomplete = () => console.log('e2e: idb written');\n"
           "};\n"
           "open.onerror = () => console.log('e2e: idb failed ' + open.error);\n";
}

// One launch of app A until its page has stored its mark, then a clean quit.
struct Launch {
    std::string holds;  // the console line of what the page found
    int port = 0;
    std::string transcript;
};
Launch launchUntilWritten(const App::Options& options) {
    App app(options);
    Launch result;
    auto line = app.waitConsole("idb holds ", 30s);
    result.holds = line.value_or("(nothing said)");
    app.waitConsole("idb written", 10s);
    result.port = app.port(1s);
    std::this_thread::sleep_for(1s);
    app.process().terminate();
    result.transcript = app.transcript();
    return result;
}

TEST(WebAppsE2e, AnAppKeepsItsOriginAndItsIndexedDbWhileAnotherAppHoldsTheFirstPort) {
    KeptFolder xdg, library;
    const App::Options appA{.scenario = indexedDbScenario("A"), .library = library.path, .xdg = xdg.path};

    // Another app holds 64000 while A runs for the first time, on the next port.
    Launch first;
    {
        App other({.scenario = "window.SCENARIO = {};", .xdg = xdg.path});
        ASSERT_TRUE(other.waitConsole("loaded http://localhost:", 30s)) << other.transcript();
        ASSERT_EQ(other.port(), 64000) << "the case needs the port range to itself\n" << other.transcript();
        first = launchUntilWritten(appA);
    }
    ASSERT_NE(first.port, 0) << first.transcript;
    EXPECT_NE(first.port, 64000) << first.transcript;
    EXPECT_EQ(first.holds, "console: e2e: idb holds undefined") << first.transcript;

    // The other app has gone and 64000 is free: A comes back on its own port,
    // so its origin and what it stored there are as it left them.
    Launch again = launchUntilWritten(appA);
    EXPECT_EQ(again.port, first.port) << again.transcript;
    EXPECT_EQ(again.holds, "console: e2e: idb holds A") << again.transcript;
    EXPECT_EQ(again.transcript.find("is not visible this launch"), std::string::npos) << again.transcript;

    // Its port held by yet another program: it must move, and says so.
    PortHolder holder(first.port);
    ASSERT_TRUE(holder.ok());
    Launch moved = launchUntilWritten(appA);
    EXPECT_NE(moved.port, first.port) << moved.transcript;
    EXPECT_EQ(moved.holds, "console: e2e: idb holds undefined") << moved.transcript;
    EXPECT_NE(moved.transcript.find("The port this app last served on is taken: what its pages stored under "
                                    "http://localhost:" + std::to_string(first.port) +
                                    "/ (local storage, IndexedDB, service workers) is not visible this launch."),
              std::string::npos)
        << moved.transcript;
}

// A stand-in for a framework's dev server (Vite, webpack) on another
// loopback port: with --dev-url its page is the main view's, reaches the
// plug-ins and logs on the app's console, though the configuration lists
// only localhost.
TEST(WebAppsE2e, ADevServersPageCallsTheBridgeAndLogs) {
    PageServer devServer(std::map<std::string, std::string>{{"/", "<!doctype html><html><head><meta charset=\"utf-8\"></head><body><script>\n"
                                "console.log('e2e: dev page shell=' + typeof window.shell + ' at ' + location.host);\n"
                                "window.shell.call('AppInfo', 'getInfo', []).then(\n"
                                "  (info) => console.log('e2e: bridge answered ' + info.name),\n"
                                "  (error) => console.log('e2e: bridge refused ' + error.message));\n"
                                "</script></body></html>"}});
    const std::string url = devServer.origin() + "/";
    App app({.extraArguments = {"--dev-url", url},
             .config = configWith(R"("startPage": "http://localhost:9/", "app": {"id": "org.example.Dev", "name": "DevApp"})",
                                  R"("http://localhost:*")"),
             .title = "DevApp"});
    EXPECT_TRUE(app.waitConsole("dev page shell=object at 127.0.0.1:" + std::to_string(devServer.port()), 30s))
        << app.transcript();
    EXPECT_TRUE(app.waitConsole("bridge answered DevApp", 10s)) << app.transcript();
    EXPECT_TRUE(app.err().waitFor("Dev server: the main web view loads " + url, 1s)) << app.transcript();
    EXPECT_TRUE(app.err().waitFor("The start page http://localhost:9/ of the configuration is ignored", 1s))
        << app.transcript();
}

} // namespace
} // namespace e2e

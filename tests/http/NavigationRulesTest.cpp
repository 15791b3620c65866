// The rules for a client-side router's routes and a folder's slash, alone
// (without a folder) and through the router on a content tree.
#include "HttpTestSupport.hpp"

#include "platform/http/NavigationRules.hpp"
#include "platform/http/Router.hpp"

#include <gtest/gtest.h>

using namespace platform::http;
namespace bhttp = boost::beast::http;

namespace {

RequestHead requestWith(std::initializer_list<const char*> accepts) {
    RequestHead request;
    request.method(bhttp::verb::get);
    request.target("/");
    // insert adds a further field where set would replace the one before, and the case with two
    // Accept fields depends on that.
    for (const char* accept : accepts) request.insert(bhttp::field::accept, accept);
    return request;
}

} // namespace

// Two questions decide. An Accept that names text/html with a q above zero makes a navigation
// whatever the path, so /assets/app.js counts when a browser opens it as a page. Otherwise the
// last path segment decides: without an extension it is a route, with one it is an asset.
TEST(NavigationRules, TellsNavigationsFromAssetFetches) {
    constexpr const char* kBrowserNavigation =
        "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    struct Case {
        std::initializer_list<const char*> accept;
        const char* path;
        bool navigation;
    };
    // Keep this an initializer_list and not a vector. Copying a Case copies only the reference to
    // its accept strings, not the array behind them, so copies in a vector could point at arrays
    // that are already gone.
    for (const auto& c : std::initializer_list<Case>{
             {{kBrowserNavigation}, "/about", true},
             {{kBrowserNavigation}, "/assets/app.js", true},  // a page asked for at a dotted route
             {{"*/*"}, "/about", true},                        // no extension: a route
             {{"*/*"}, "/users/42/", true},
             {{"*/*"}, "/", true},
             {{}, "/settings", true},
             {{"*/*"}, "/assets/app.js", false},
             {{"text/css,*/*;q=0.1"}, "/assets/index-4f2a.css", false},
             {{"image/avif,image/webp,*/*"}, "/logo.svg", false},
             {{}, "/chunk.3.js", false},
             {{"*/*"}, "/.well-known", true},                 // a dot name has no extension
             {{"TEXT/HTML"}, "/x.js", true},
             {{" text/html ; charset=utf-8"}, "/x.js", true},
             {{"text/html;q=0"}, "/x.js", false},             // refused, not asked for
             {{"text/html; q=0.000"}, "/x.js", false},
             {{"text/html;q=0.5"}, "/x.js", true},
             {{"text/htmlx, application/json"}, "/x.js", false},
             {{"application/json", "text/html"}, "/x.js", true},  // the second Accept field counts too
             {{"application/json"}, "/api/data.json", false},
         }) {
        EXPECT_EQ(isNavigationRequest(requestWith(c.accept), c.path), c.navigation)
            << c.path << " accept " << (c.accept.size() ? *c.accept.begin() : "(none)");
    }
}

TEST(NavigationRules, SlashedFolderLocationKeepsTheQueryAndTheEncoding) {
    struct Case {
        const char* target;
        // Empty means that there is no redirect to send for this target.
        std::optional<std::string> location;
    };
    // The slash goes in before the question mark, so /docs?page=2&x becomes /docs/?page=2&x.
    // Leading slashes shrink to one because a browser reads a Location that starts with two as
    // another host. The target with a backslash gets no redirect, since browsers treat that
    // character like a slash; escapes such as %2F stay as they were sent. A path that already ends
    // in a slash, the bare * and a broken escape give none either.
    for (const auto& c : std::vector<Case>{
             {"/docs", "/docs/"},
             {"/docs?page=2&x", "/docs/?page=2&x"},
             {"/docs?", "/docs/?"},
             {"/a/b%20c", "/a/b%20c/"},
             {"http://localhost:64000/docs?q=1", "/docs/?q=1"},
             {"//evil.example/docs", "/evil.example/docs/"},  // never a scheme-relative address
             {"///docs", "/docs/"},
             {"http://localhost:64000//docs", "/docs/"},
             {"/%2F%2Fevil.example", "/%2F%2Fevil.example/"},
             {"/\\evil.example", std::nullopt},
             {"/docs/", std::nullopt},
             {"/", std::nullopt},
             {"/docs/?q", std::nullopt},
             {"*", std::nullopt},
             {"/%zz", std::nullopt},
         }) {
        EXPECT_EQ(slashedFolderLocation(c.target), c.location) << c.target;
    }
}

TEST(NavigationRules, FallbackNamesAFileInsideTheFolder) {
    struct Case {
        const char* configured;
        std::optional<std::string> name;
    };
    // The name is normalised first and judged afterwards: in a/../../x.html the first two parts
    // cancel out, leaving ../x.html, which is outside the folder. A name that is empty, absolute
    // or the folder itself gives no fallback, while a//b.html is merely tidied to a/b.html.
    for (const auto& c : std::vector<Case>{
             {"index.html", "index.html"},
             {"app/shell.html", "app/shell.html"},
             {"./200.html", "200.html"},
             {"a//b.html", "a/b.html"},
             {"", std::nullopt},
             {".", std::nullopt},
             {"/etc/passwd", std::nullopt},
             {"../outside/index.html", std::nullopt},
             {"a/../../x.html", std::nullopt},
         }) {
        EXPECT_EQ(fallbackFileName(c.configured), c.name) << c.configured;
    }
}

namespace {

// No socket is opened on this port. It only has to be the same in the router and in the Host field
// of the requests.
constexpr std::uint16_t kPort = 64124;
constexpr const char* kNavigationAccept = "text/html,application/xhtml+xml,*/*;q=0.8";

// Runs the rules through a real router and real files but without a network, so a test can look at
// the Response before it is written out.
class WebAppRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        httptest::populate(tree);
        // Gives the redirect cases a folder with an index, and the file below is a second fallback
        // whose body differs from the top index, so a test can tell which of them was served.
        tree.write("docs/index.html", "<p>docs</p>");
        tree.write("200.html", "<p>spa</p>");
    }

    // Builds a fresh router with a single handler on the whole tree. The 3600 here is the max-age
    // that the stylesheet cases expect.
    Router routerWith(ServingRules rules) const {
        DirectoryHandler handler("/", tree.root().string(), "index.html", 3600, true);
        // Must happen before the handler is moved into the router; changes made to the local
        // object after that would not reach it.
        handler.setRules(std::move(rules));
        Router router;
        router.add(std::move(handler));
        router.setPort(kPort);
        return router;
    }

    // Passes the target on exactly as written, so dot segments and double slashes reach the
    // router, which a client such as curl might tidy first. A null accept leaves the field out.
    static Response get(const Router& router, const std::string& target, const char* accept,
                        bhttp::verb method = bhttp::verb::get) {
        RequestHead request;
        request.method(method);
        request.target(target);
        request.version(11);
        request.set(bhttp::field::host, "localhost:" + std::to_string(kPort));
        if (accept) request.set(bhttp::field::accept, accept);
        return router.respond(request);
    }

    static std::string field(const Response& r, bhttp::field name) {
        auto it = r.headers.find(name);
        return it == r.headers.end() ? std::string("<none>") : std::string(it->value());
    }

    // Lets tests compare bodies the same way whether the response holds its text in memory or
    // refers to a part of an open file.
    static std::string bodyOf(const Response& r) {
        if (!r.hasFileBody()) return r.body;
        std::string out(r.fileLength, '\0');
        // pread takes the offset as an argument and leaves the descriptor's own position alone, so
        // the body can be read more than once.
        auto n = ::pread(r.file.get(), out.data(), out.size(), static_cast<off_t>(r.fileOffset));
        // Cuts the string to what was really read. A short read thus shows up as a wrong body
        // instead of trailing zero bytes, and an error gives an empty string.
        out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return out;
    }

    httptest::ContentTree tree;
};

} // namespace

// Runs the same kinds of target under four sets of rules. The sets with a fallback must change
// only what would have been a 404 for a navigation, and the sets with redirects only a folder
// asked for without its slash.
TEST_F(WebAppRulesTest, EachSetOfRulesAnswersRoutesAssetsAndFolders) {
    const ServingRules none{};
    const ServingRules spa{.fallback = "index.html", .folderRedirects = false};
    const ServingRules redirects{.fallback = "", .folderRedirects = true};
    const ServingRules both{.fallback = "200.html", .folderRedirects = true};
    const std::string top = httptest::kIndexHtml;
    struct Case {
        // Points at one of the four sets above, which outlive the table.
        const ServingRules* rules;
        const char* target;
        const char* accept;
        bhttp::status status;
        const char* cacheControl;  // "<none>" when absent
        std::string body;          // "" for no body
        const char* location;
    };
    const auto ok = bhttp::status::ok;
    const auto missing = bhttp::status::not_found;
    const auto moved = bhttp::status::moved_permanently;
    // Compare /docs across the sets: plain and spa serve its index at once, while redirects and
    // both answer 301 to /docs/. In the same way /assets/app.js stays a 404 under spa, because
    // neither its Accept nor its extension makes it a navigation. Pages and fallbacks are sent as
    // no-cache; the stylesheet may be cached for 3600 seconds.
    for (const auto& c : std::vector<Case>{
             // Without rules, the plain answers.
             {&none, "/about", kNavigationAccept, missing, "<none>", "", "<none>"},
             {&none, "/docs", kNavigationAccept, ok, "no-cache", "<p>docs</p>", "<none>"},
             {&none, "/assets/app.js", "*/*", missing, "<none>", "", "<none>"},
             // The fallback answers routes, and assets keep their 404.
             {&spa, "/about", kNavigationAccept, ok, "no-cache", top, "<none>"},
             {&spa, "/about?tab=2", "*/*", ok, "no-cache", top, "<none>"},
             {&spa, "/users/42/edit", nullptr, ok, "no-cache", top, "<none>"},
             {&spa, "/index.html/x", kNavigationAccept, ok, "no-cache", top, "<none>"},  // ENOTDIR: nothing there
             {&spa, "/assets/app.js", "*/*", missing, "<none>", "", "<none>"},
             {&spa, "/assets/app.js", nullptr, missing, "<none>", "", "<none>"},
             {&spa, "/style.css", "*/*", ok, "max-age=3600, public", "body{}", "<none>"},
             {&spa, "/docs", kNavigationAccept, ok, "no-cache", "<p>docs</p>", "<none>"},
             {&spa, "/../../about", kNavigationAccept, ok, "no-cache", top, "<none>"},
             // Folder redirects: only a folder without its slash moves.
             {&redirects, "/docs", kNavigationAccept, moved, "<none>", "", "/docs/"},
             {&redirects, "/docs?x=1&y", kNavigationAccept, moved, "<none>", "", "/docs/?x=1&y"},
             {&redirects, "/list", "*/*", moved, "<none>", "", "/list/"},
             {&redirects, "//docs", kNavigationAccept, moved, "<none>", "", "/docs/"},
             {&redirects, "/docs/", kNavigationAccept, ok, "no-cache", "<p>docs</p>", "<none>"},
             {&redirects, "/", kNavigationAccept, ok, "no-cache", top, "<none>"},
             {&redirects, "/style.css", "*/*", ok, "max-age=3600, public", "body{}", "<none>"},
             {&redirects, "/about", kNavigationAccept, missing, "<none>", "", "<none>"},
             {&redirects, "/linkdir", kNavigationAccept, missing, "<none>", "", "<none>"},
             // Both, with another fallback file.
             {&both, "/docs", kNavigationAccept, moved, "<none>", "", "/docs/"},
             {&both, "/blog/post-1", kNavigationAccept, ok, "no-cache", "<p>spa</p>", "<none>"},
         }) {
        const Router router = routerWith(*c.rules);
        Response r = get(router, c.target, c.accept);
        // The table is one loop, so this label is what tells which row failed, including the rules
        // it ran under.
        const std::string label = std::string(c.target) + " accept " + (c.accept ? c.accept : "(none)") +
                                  " fallback '" + c.rules->fallback + "' redirects " +
                                  (c.rules->folderRedirects ? "on" : "off");
        EXPECT_EQ(r.status, c.status) << label;
        EXPECT_EQ(field(r, bhttp::field::cache_control), c.cacheControl) << label;
        EXPECT_EQ(field(r, bhttp::field::location), c.location) << label;
        EXPECT_EQ(bodyOf(r), c.body) << label;
        // Of the successful answers only the stylesheet offers byte ranges. HTML documents,
        // whether asked for by name or served as the fallback, carry no Accept-Ranges.
        if (r.status == ok) {
            EXPECT_EQ(field(r, bhttp::field::accept_ranges), c.body == "body{}" ? "bytes" : "<none>") << label;
        }
    }
}

TEST_F(WebAppRulesTest, TheFallbackIsRevalidatedAndHeadHasNoBody) {
    const Router router = routerWith({.fallback = "index.html"});
    Response first = get(router, "/about", kNavigationAccept);
    ASSERT_EQ(first.status, bhttp::status::ok);
    // Taken from /about and sent back for /settings below. That works because both routes are
    // answered from the same file and so share its tag.
    const std::string etag = field(first, bhttp::field::etag);
    // The same URL can give the page or a 404 depending on Accept. Without this field a cache
    // could hand one client the answer meant for another.
    EXPECT_EQ(field(first, bhttp::field::vary), "Accept");

    // Built by hand because get has no way to add If-None-Match.
    RequestHead again;
    again.method(bhttp::verb::get);
    again.target("/settings");
    again.version(11);
    again.set(bhttp::field::host, "localhost:" + std::to_string(kPort));
    again.set(bhttp::field::accept, kNavigationAccept);
    again.set(bhttp::field::if_none_match, etag);
    Response notModified = router.respond(again);
    EXPECT_EQ(notModified.status, bhttp::status::not_modified);
    // The 304 has to repeat the field, not just the full answer.
    EXPECT_EQ(field(notModified, bhttp::field::vary), "Accept");

    Response head = get(router, "/about", kNavigationAccept, bhttp::verb::head);
    EXPECT_EQ(head.status, bhttp::status::ok);
    EXPECT_FALSE(head.sendBody);
    // A HEAD answer still states the length that a GET would send, although sendBody is off.
    EXPECT_EQ(field(head, bhttp::field::content_length), std::to_string(std::string(httptest::kIndexHtml).size()));
}

TEST_F(WebAppRulesTest, AFallbackThatIsNotThereLeavesThe404) {
    // These names fail at different points: one does not exist, list is a folder, and the path
    // with .. is already turned down by fallbackFileName. None of them may end in a server error
    // or an empty 200.
    for (const char* fallback : {"missing.html", "list", "linkfile", "../outside/index.html"}) {
        const Router router = routerWith({.fallback = fallback});
        Response r = get(router, "/about", kNavigationAccept);
        EXPECT_EQ(r.status, bhttp::status::not_found) << fallback;
        EXPECT_EQ(bodyOf(r), "") << fallback;
    }
}

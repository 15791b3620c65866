// A developer's folder served as it is keeps its dot-files to itself: every
// name beginning with "." answers 404, however it is asked for or reached.
#include "HttpTestSupport.hpp"

#include "platform/http/Router.hpp"

#include <gtest/gtest.h>

#include <filesystem>

using namespace platform::http;
namespace bhttp = boost::beast::http;
namespace fs = std::filesystem;

namespace {

// No test here connects to this port. The router is told it and the Host field of each request
// repeats it, so the two stay in step.
constexpr std::uint16_t kPort = 64123;

class HiddenNamesTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        DirectoryHandler::setBeneathOpenEnabled(GetParam());
        tree.write("index.html", "<p>app</p>");
        tree.write(".env", "TOKEN=secret");
        tree.write(".git/config", "[core]");
        tree.write("src/app.js", "run()");
        tree.write("src/.cache/x", "cached");
        tree.write("deep/er/.npmrc", "auth");
        // Links that stay inside the folder: to a visible folder, and
        // through the middle of a path into a hidden one.
        fs::create_symlink("src", tree.root() / "code");
        fs::create_symlink(".git", tree.root() / "repo");
        fs::create_symlink("src/.cache", tree.root() / "cache");
    }
    // The switch is static and outlives the fixture: without this, tests run later in the same
    // process would inherit the last parameter.
    void TearDown() override { DirectoryHandler::setBeneathOpenEnabled(true); }

    // The handler is moved into the router, so its settings must be complete before add().
    Router routerFor(bool hides) const {
        DirectoryHandler handler("/", tree.root().string(), "index.html", 0, true);
        handler.setHidesDotNames(hides);
        Router router;
        router.add(std::move(handler));
        router.setPort(kPort);
        return router;
    }

    // Hands the request straight to the router with no client in between, so a target such as
    // "/%2eenv" or "/.git/../index.html" arrives exactly as written.
    static Response get(const Router& router, const std::string& target) {
        RequestHead request;
        request.method(bhttp::verb::get);
        request.target(target);
        request.version(11);
        request.set(bhttp::field::host, "localhost:" + std::to_string(kPort));
        return router.respond(request);
    }

    httptest::ContentTree tree;
};

} // namespace

TEST_P(HiddenNamesTest, DotNamesAnswer404AtAnyDepthWhenHidden) {
    struct Case {
        const char* target;
        bhttp::status hidden;     // dev mode
        bhttp::status packaged;   // the rule off: as the packaged content is served
    };
    const auto ok = bhttp::status::ok, missing = bhttp::status::not_found;
    // "/src/..%2f.env" decodes to "/src/../.env", which is "/.env" again, so a look at the raw
    // target would not be enough. "/.git/../index.html" stays 200 because no dot-name is left once
    // ".." is resolved. "/repo/config" and "/cache/x" show no dot-name at all and are hidden for
    // where their links lead.
    for (auto c : std::initializer_list<Case>{
             {"/", ok, ok},
             {"/index.html", ok, ok},
             {"/src/app.js", ok, ok},
             {"/code/app.js", ok, ok},
             {"/src/", ok, ok},
             {"/.env", missing, ok},
             {"/%2eenv", missing, ok},
             {"/src/..%2f.env", missing, ok},
             {"/.git/config", missing, ok},
             {"/.git/", missing, ok},
             {"/.git", missing, ok},
             {"/src/.cache/x", missing, ok},
             {"/deep/er/.npmrc", missing, ok},
             {"/repo/config", missing, ok},
             {"/cache/x", missing, ok},
             {"/.git/../index.html", ok, ok},
         }) {
        EXPECT_EQ(get(routerFor(true), c.target).status, c.hidden) << "hidden: " << c.target;
        EXPECT_EQ(get(routerFor(false), c.target).status, c.packaged) << "packaged: " << c.target;
    }
}

TEST_P(HiddenNamesTest, ListingsNameNoHiddenItem) {
    Response listing = get(routerFor(true), "/src/");
    // Checked first, since an error body would also lack ".cache" and let the last check pass for
    // nothing.
    ASSERT_EQ(listing.status, bhttp::status::ok);
    EXPECT_NE(listing.body.find("app.js"), std::string::npos) << listing.body;
    EXPECT_EQ(listing.body.find(".cache"), std::string::npos) << listing.body;
}

// Runs each test twice, with names ending in /Openat2 for true and /Realpath for false.
INSTANTIATE_TEST_SUITE_P(Resolution, HiddenNamesTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Openat2" : "Realpath"; });

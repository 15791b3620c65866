// The configured Content-Security-Policy: on every answer when given, on none
// by default, and never a value that could end the header early.
#include "HttpTestSupport.hpp"

#include "platform/http/HeaderValue.hpp"
#include "platform/http/Router.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::http::sendableHeaderValue;
namespace bhttp = boost::beast::http;

// Follows the policy from text to wire in three stages: the value check alone, a Router answering
// in memory, and a WebServer on a real port. The router tests put the same set of requests before
// and after a policy is set, so a kind of answer that misses the header shows up. The server test
// reads both the parsed headers and the raw bytes. This value is the one that each stage must pass
// on unchanged.
constexpr const char* kPolicy = "default-src 'self'; script-src 'self'";

// Spaces and tabs are trimmed at the ends and kept inside. A text holding a line break, NUL, DEL
// or a non-ASCII byte is refused whole, not cut short, and so is one with nothing left after
// trimming. A trailing carriage return is not trimmed: it refuses the text.
TEST(ContentSecurityPolicy, OnlyVisibleAsciiSpacesAndTabsAreSendable) {
    struct Case {
        std::string text;
        std::optional<std::string> sent;
    };
    // The NUL row passes its length, 11 + 1 + 6 = 18, because a string built from the bare literal
    // would end at the NUL and test a different text.
    for (const auto& c : std::vector<Case>{
             {kPolicy, kPolicy},
             {"  default-src 'none'\t", "default-src 'none'"},
             {"img-src\tdata:", "img-src\tdata:"},
             {"default-src 'self'\r\nSet-Cookie: a=b", std::nullopt},
             {"default-src 'self'\nX: y", std::nullopt},
             {"default-src 'self'\r", std::nullopt},
             {std::string("default-src\0'self'", 18), std::nullopt},
             {"default-src \x7f", std::nullopt},
             {"default-src https://\xc3\xa9xample.org", std::nullopt},
             {"", std::nullopt},
             {" \t ", std::nullopt},
         }) {
        EXPECT_EQ(sendableHeaderValue(c.text), c.sent) << c.text;
    }
}

// Asks a router directly, without a socket, so that tests can inspect the Response object itself.
class ContentSecurityPolicyRouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        httptest::populate(tree);
        router.add(platform::http::DirectoryHandler("/", tree.root().string(), "index.html", 3600, true));
        router.setPort(kPort);
    }
    platform::http::Response ask(const std::string& target, bhttp::verb method = bhttp::verb::get,
                                 const std::string& host = "localhost:64123") const {
        platform::http::RequestHead request;
        request.method(method);
        request.target(target);
        // Beast writes the HTTP version as major times ten plus minor, so 11 is HTTP/1.1.
        request.version(11);
        request.set(bhttp::field::host, host);
        return router.respond(request);
    }
    // Collects each value of the field, so a header added twice gives two entries and fails
    // against a list of one; a missing header gives an empty list.
    static std::vector<std::string> policies(const platform::http::Response& response) {
        std::vector<std::string> values;
        auto [first, last] = response.headers.equal_range("Content-Security-Policy");
        for (auto it = first; it != last; ++it) values.emplace_back(it->value());
        return values;
    }
    // One of each kind of answer: a page, a script, a style, a folder, a
    // missing file, another method, another server's Host.
    std::vector<platform::http::Response> everyKindOfAnswer() const {
        std::vector<platform::http::Response> answers;
        for (const char* path : {"/", "/index.html", "/style.css", "/sub/", "/missing.js"}) answers.push_back(ask(path));
        answers.push_back(ask("/", bhttp::verb::head));
        answers.push_back(ask("/", bhttp::verb::post));
        answers.push_back(ask("/", bhttp::verb::get, "evil.example"));
        return answers;
    }

    // Must agree with the port in the default host of ask(), "localhost:64123", so that ordinary
    // requests name this server and just "evil.example" names another.
    static constexpr std::uint16_t kPort = 64123;
    httptest::ContentTree tree;
    platform::http::Router router;
};

TEST_F(ContentSecurityPolicyRouterTest, NoneByDefaultAndTheConfiguredOneOnEveryAnswer) {
    for (const auto& response : everyKindOfAnswer()) EXPECT_EQ(policies(response), std::vector<std::string>{});

    ASSERT_TRUE(router.setContentSecurityPolicy(kPolicy));
    for (const auto& response : everyKindOfAnswer())
        EXPECT_EQ(policies(response), std::vector<std::string>{kPolicy}) << static_cast<int>(response.status);

    // Empty takes it away again.
    ASSERT_TRUE(router.setContentSecurityPolicy(""));
    // The empty text is accepted here although sendableHeaderValue gives nothing for it: the
    // router keeps taking the policy away apart from refusing a value.
    EXPECT_EQ(policies(ask("/")), std::vector<std::string>{});
}

TEST_F(ContentSecurityPolicyRouterTest, AnUnsendableValueIsRefusedAndTheOneBeforeStays) {
    ASSERT_TRUE(router.setContentSecurityPolicy(kPolicy));
    EXPECT_FALSE(router.setContentSecurityPolicy("default-src *\r\nSet-Cookie: session=stolen"));
    const auto response = ask("/");
    // The refused call must have no partial effect: neither the text before the line break nor an
    // empty value may replace the earlier policy.
    EXPECT_EQ(policies(response), std::vector<std::string>{kPolicy});
    EXPECT_EQ(response.headers.count(bhttp::field::set_cookie), 0u);
}

// Returns a server over the given root; without a policy the setter is not called at all, which
// leaves the default in force. The start is tried up to 50 times. If all tries fail, the failure
// is recorded and the server is returned unstarted, because GoogleTest's fatal assertions work
// only in functions that return void.
std::shared_ptr<platform::http::WebServer> serverWithPolicy(const std::filesystem::path& root,
                                                            std::optional<std::string> policy) {
    auto server = platform::http::WebServer::create();
    server->addGETHandlerForBasePath("/", root.string(), "index.html", 3600, true);
    if (policy) {
        EXPECT_TRUE(server->setContentSecurityPolicy(*policy));
    }
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (server->startWithPort(0, true)) return server;
    }
    ADD_FAILURE() << "no free port for the test server";
    return server;
}

TEST(ContentSecurityPolicyServing, TheServerSendsTheConfiguredPolicyAndNoneByDefault) {
    httptest::ContentTree tree;
    httptest::populate(tree);
    for (const auto& policy : std::vector<std::optional<std::string>>{std::nullopt, std::string(kPolicy)}) {
        auto server = serverWithPolicy(tree.root(), policy);
        const std::string base = "http://127.0.0.1:" + std::to_string(server->port());
        for (const auto& path : {"/", "/style.css", "/missing"}) {
            const auto reply = httptest::curl(base + path);
            // A status of 0 ends the test: in the run without a policy, an empty reply would
            // otherwise pass the check for zero headers.
            ASSERT_NE(reply.status, 0) << path;
            EXPECT_EQ(reply.headers.count("content-security-policy"), policy ? 1u : 0u) << path;
            if (policy) {
                EXPECT_EQ(reply.header("content-security-policy"), *policy) << path;
            }
        }
        // The raw bytes: one header line, nothing after it that the value started.
        const std::string raw = httptest::rawExchange(server->port(), "GET / HTTP/1.1\r\n" + httptest::hostField(server->port()) +
                                                                          "Connection: close\r\n\r\n");
        // The line break is part of the searched text, so a value with anything added at its end
        // does not match. Without a policy the search must find nothing.
        EXPECT_EQ(raw.find("Content-Security-Policy: " + std::string(kPolicy) + "\r\n") != std::string::npos,
                  policy.has_value())
            << raw.substr(0, raw.find("\r\n\r\n"));
    }
}

} // namespace

// The launch token on every answer, and the rule the web engine applies to
// main-frame documents with it.
#include "HttpTestSupport.hpp"

#include "platform/http/LaunchToken.hpp"

#include <gtest/gtest.h>

#include <regex>

using platform::http::launchToken;
using platform::http::mayShowMainDocument;

// Sends requests that end in different ways: a page, a missing path, a POST, a foreign Host, a
// conditional request and bytes that are not HTTP. A new kind of answer that can leave the server
// belongs in this list.
TEST(LaunchToken, EveryAnswerOfTheServerCarriesIt) {
    httptest::ContentTree tree;
    httptest::populate(tree);
    auto server = httptest::startedServer(tree.root());
    const std::string base = "http://127.0.0.1:" + std::to_string(server->port());
    // regex_match must cover the whole string, so a token of 33 digits or with upper-case letters
    // fails here.
    EXPECT_TRUE(std::regex_match(launchToken(), std::regex("[0-9a-f]{32}")));
    const std::string header = "loopview-launch";
    for (const auto& reply : {httptest::curl(base + "/"), httptest::curl(base + "/missing"),
                              httptest::curl(base + "/", {"-X", "POST"}), httptest::curl(base + "/", {"-H", "Host: evil.example"}),
                              httptest::curl(base + "/", {"-H", "If-None-Match: *"})}) {
        EXPECT_EQ(reply.header(header), launchToken()) << reply.status;
    }
    // The hex escape ends before the g, which is no hex digit, so the request starts with the
    // single byte 1. It goes out raw because curl would only send a well-formed request line.
    const std::string malformed = httptest::rawExchange(server->port(), "\x01garbage\r\n\r\n");
    // The closing line break is part of the search, so a longer value that merely begins with the
    // token does not match.
    EXPECT_NE(malformed.find("Loopview-Launch: " + launchToken() + "\r\n"), std::string::npos) << malformed;
}

TEST(LaunchToken, MainDocumentsAtAnOwnOriginNeedIt) {
    httptest::ContentTree tree;
    // The tree stays unpopulated because no page is fetched; the server is only here to own a
    // port.
    auto server = httptest::startedServer(tree.root());
    const std::string port = std::to_string(server->port());
    const std::string token = launchToken();
    struct Case {
        std::string url;
        std::optional<std::string> token;
        bool shown;
    };
    for (const auto& c : std::vector<Case>{
             {"http://localhost:" + port + "/", token, true},
             {"http://localhost:" + port + "/", std::nullopt, false},
             {"http://localhost:" + port + "/", std::string("0123"), false},
             {"http://localhost:" + port + "/", token + "0", false},
             {"http://LOCALHOST:" + port + "/a/b.html?q#f", std::nullopt, false},
             {"http://127.0.0.1:" + port + "/", std::nullopt, false},
             {"http://[::1]:" + port + "/", std::nullopt, false},
             // Not this process's origins: other rules judge them.
             {"http://localhost:1/", std::nullopt, true},
             {"http://localhost/", std::nullopt, true},
             {"https://localhost:" + port + "/", std::nullopt, true},
             {"http://evil.example:" + port + "/", std::nullopt, true},
             {"file:///tmp/index.html", std::nullopt, true},
             {"about:blank", std::nullopt, true},
             {"not a url", std::nullopt, true},
         }) {
        EXPECT_EQ(mayShowMainDocument(c.url, c.token), c.shown) << c.url << " " << c.token.value_or("<none>");
    }
    // The port stays the app's after the server has gone (a program that
    // takes it then is not this process).
    const std::string url = "http://localhost:" + port + "/";
    // Drops the test's only reference to the server; the port lives on in the url built above.
    server.reset();
    EXPECT_FALSE(mayShowMainDocument(url, std::nullopt));
}

/*
 * Checks how platform::Url parses text and what it derives from the parts. Url::urlWithString
 * returns an empty optional for text it refuses, and otherwise an object whose accessors give
 * single parts, absent ones as std::nullopt. The last test covers the derived answers: the scheme
 * tests, the effective port and the origin. Parsing keeps the host's letter case, while origin()
 * lowers it.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Url.hpp"

using platform::Url;

namespace {

TEST(Url, SplitsAnAbsoluteUrl) {
    // The full text comes back unchanged and the host keeps its capital E, but path() is
    // percent-decoded: "%20" turns into a space. The trailing slash survives.
    auto url = Url::urlWithString("https://Example.com:8443/a/b%20c/?q=1#f");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "https://Example.com:8443/a/b%20c/?q=1#f");
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->host(), "Example.com");
    EXPECT_EQ(url->port(), 8443);
    EXPECT_EQ(url->path(), "/a/b c/");
}

TEST(Url, HostIsAbsentWithoutAuthorityOrWhenEmpty) {
    struct Case {
        const char* text;
        std::optional<std::string> host;
    };
    for (const auto& c : {Case{"about:blank", std::nullopt}, Case{"file:///tmp/x", std::nullopt},
                          Case{"/relative/path", std::nullopt}, Case{"http://[::1]:64000/", "::1"},
                          Case{"http://localhost:64000/", "localhost"}}) {
        auto url = Url::urlWithString(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
    }
}

// A port beyond 65535 does not make the whole URL invalid: 70000 still parses and only port() is
// absent. 0 is within range and must be told apart from an absent port.
TEST(Url, PortAbsentWhenMissingEmptyOrOutOfRange) {
    EXPECT_EQ(Url::urlWithString("http://h/")->port(), std::nullopt);
    EXPECT_EQ(Url::urlWithString("http://h:/")->port(), std::nullopt);
    EXPECT_EQ(Url::urlWithString("http://h:70000/")->port(), std::nullopt);
    EXPECT_EQ(Url::urlWithString("http://h:0/")->port(), 0);
}

TEST(Url, RejectsTextThatIsNotAUriReference) {
    // These fail on a space inside the host, a leading space, a percent sign without two hex
    // digits, an unclosed bracket, and a space in a relative path.
    for (const char* text : {"http://exa mple.com/", " http://a/", "http://a/%zz", "http://[::1/", "a b"}) {
        EXPECT_FALSE(Url::urlWithString(text)) << text;
    }
    // Another host whose name starts with an IP literal or a port is not misread as that address.
    for (const char* text : {"http://127.0.0.1.example.com/", "http://127.0.0.1:80.evil/", "http://[::1].evil/",
                             "//127.0.0.1x/a", "http://1.2.3.4a/"}) {
        EXPECT_FALSE(Url::urlWithString(text)) << text;
    }
    EXPECT_EQ(Url::urlWithString("http://127.0.0.1")->host(), "127.0.0.1");
    // The authority ends at '?' even with no slash before it, so the port is 8080 and not
    // "8080?q".
    EXPECT_EQ(Url::urlWithString("http://127.0.0.1:8080?q")->port(), 8080);
    // An empty string is a valid relative reference, so it parses and simply has no scheme.
    auto relative = Url::urlWithString("");
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->scheme(), std::nullopt);
}

// One row per address: what each scheme test, the effective port and the
// origin make of it.
TEST(Url, SchemeTestsEffectivePortAndOrigin) {
    // The effective port is the explicit one, else the scheme's default. The origin is scheme and
    // host in lower case, with the port added only when it differs from that default.
    struct Case {
        const char* text;
        bool http, https, file;
        std::optional<int> effectivePort;
        std::optional<std::string> origin;
    };
    // Port 443 disappears from an https origin, but 80 stays there because it is the default of
    // http only. "httpx" has no known default port and still gets an origin, whereas
    // "//h:81/relative" has a port but no scheme and so no origin. An out-of-range port removes
    // both answers.
    const Case cases[] = {
        {"http://localhost/", true, false, false, 80, "http://localhost"},
        {"http://localhost:80/a", true, false, false, 80, "http://localhost"},
        {"http://localhost:8080/a?q", true, false, false, 8080, "http://localhost:8080"},
        {"HTTP://LocalHost:8080/", true, false, false, 8080, "http://localhost:8080"},
        {"https://example.com/", false, true, false, 443, "https://example.com"},
        {"HttpS://example.com:443/", false, true, false, 443, "https://example.com"},
        {"https://example.com:80/", false, true, false, 80, "https://example.com:80"},
        {"http://[::1]:64000/", true, false, false, 64000, "http://[::1]:64000"},
        {"http://[::1]/", true, false, false, 80, "http://[::1]"},
        {"http://h:/", true, false, false, 80, "http://h"},               // an empty port is the default
        {"http://h:70000/", true, false, false, std::nullopt, std::nullopt},  // out of range
        {"ws://h/", false, false, false, 80, "ws://h"},
        {"wss://h:443/", false, false, false, 443, "wss://h"},
        {"file:///tmp/x", false, false, true, std::nullopt, std::nullopt},
        {"FILE://localhost/tmp/x", false, false, true, std::nullopt, "file://localhost"},
        {"about:blank", false, false, false, std::nullopt, std::nullopt},
        {"httpx://h/", false, false, false, std::nullopt, "httpx://h"},
        {"//h:81/relative", false, false, false, 81, std::nullopt},
        {"/relative/path", false, false, false, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto url = Url::urlWithString(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->isHttp(), c.http) << c.text;
        EXPECT_EQ(url->isHttps(), c.https) << c.text;
        // The family is http and https only; the ws and wss rows expect false although they share
        // the default ports 80 and 443.
        EXPECT_EQ(url->isHttpFamily(), c.http || c.https) << c.text;
        EXPECT_EQ(url->isFile(), c.file) << c.text;
        EXPECT_EQ(url->effectivePort(), c.effectivePort) << c.text;
        EXPECT_EQ(url->origin(), c.origin) << c.text;
    }
}

} // namespace

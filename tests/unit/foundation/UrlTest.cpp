#include <gtest/gtest.h>

#include "platform/foundation/Url.hpp"

using platform::Url;

namespace {

TEST(Url, SplitsAnAbsoluteUrl) {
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

TEST(Url, PortAbsentWhenMissingEmptyOrOutOfRange) {
    EXPECT_EQ(Url::urlWithString("http://h/")->port(), std::nullopt);
    EXPECT_EQ(Url::urlWithString("http://h:/")->port(), std::nullopt);
    EXPECT_EQ(Url::urlWithString("http://h:70000/")->port(), std::nullopt);
    EXPECT_EQ(Url::urlWithString("http://h:0/")->port(), 0);
}

TEST(Url, RejectsTextThatIsNotAUriReference) {
    for (const char* text : {"http://exa mple.com/", " http://a/", "http://a/%zz", "http://[::1/", "a b"}) {
        EXPECT_FALSE(Url::urlWithString(text)) << text;
    }
    // Another host whose name starts with an IP literal or a port is not misread as that address.
    for (const char* text : {"http://127.0.0.1.example.com/", "http://127.0.0.1:80.evil/", "http://[::1].evil/",
                             "//127.0.0.1x/a", "http://1.2.3.4a/"}) {
        EXPECT_FALSE(Url::urlWithString(text)) << text;
    }
    EXPECT_EQ(Url::urlWithString("http://127.0.0.1")->host(), "127.0.0.1");
    EXPECT_EQ(Url::urlWithString("http://127.0.0.1:8080?q")->port(), 8080);
    auto relative = Url::urlWithString("");
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->scheme(), std::nullopt);
}

} // namespace

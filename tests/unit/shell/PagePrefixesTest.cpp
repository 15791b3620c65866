#include <gtest/gtest.h>

#include "platform/shell/ScriptBridge.hpp"

using platform::shell::ScriptBridge;
using platform::shell::ShellConfiguration;

namespace {

// The start page's prefix is its origin as the engine writes a document's
// address (lower case, an IPv6 host in brackets, no default port), or a
// page of that origin would never get the bridge.
TEST(PagePrefixes, TheStartPagesOriginAsTheEngineWritesIt) {
    auto configuration = ShellConfiguration::parse(
        R"({"allowNavigation":["http://localhost:*","https://localhost:*","http://[::1]:*","http://127.0.0.1:8080"]})");
    ASSERT_TRUE(configuration);
    struct Case {
        const char* startPage;
        std::optional<std::string> prefix;  // absent: only the packaged content's
    };
    for (const auto& c : {Case{"http://localhost:64000/index.html?x=1", "http://localhost:64000/"},
                          Case{"http://localhost:80/", "http://localhost/"},
                          Case{"https://localhost:443/app/", "https://localhost/"},
                          Case{"https://localhost:8443/", "https://localhost:8443/"},
                          Case{"http://[::1]:64000/", "http://[::1]:64000/"},
                          Case{"HTTP://LocalHost:64000/", "http://localhost:64000/"},
                          Case{"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
                          Case{"http://127.0.0.1:8081/", std::nullopt},   // not allowed to call plug-ins
                          Case{"http://localhost:70000/", std::nullopt},  // no such port
                          Case{"file:///srv/index.html", std::nullopt}}) {
        auto bridge = std::make_shared<ScriptBridge>(
            std::weak_ptr<platform::shell::BridgeHost>(),
            ScriptBridge::Settings{"/srv/app", std::string(c.startPage), *configuration, nullptr});
        const auto prefixes = bridge->pagePrefixes();
        ASSERT_FALSE(prefixes.empty()) << c.startPage;
        EXPECT_EQ(prefixes.front().rfind("file:///srv/app/", 0), 0u) << prefixes.front();
        EXPECT_EQ(prefixes.size(), c.prefix ? 2u : 1u) << c.startPage;
        if (c.prefix && prefixes.size() == 2) {
            EXPECT_EQ(prefixes.back(), *c.prefix) << c.startPage;
        }
    }
}

} // namespace

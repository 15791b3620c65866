#include <gtest/gtest.h>

#include "platform/shell/Plugin.hpp"
#include "platform/shell/ShellConfiguration.hpp"

using platform::shell::ShellConfiguration;

namespace {

ShellConfiguration parsed(const std::string& json) {
    auto configuration = ShellConfiguration::parse(json);
    EXPECT_TRUE(configuration) << configuration.error().localizedDescription();
    if (!configuration) return ShellConfiguration::defaults();
    EXPECT_TRUE(configuration->ignoredMembers.empty()) << configuration->ignoredMembers.front();
    return *configuration;
}

// What the app goes on with (the defaults when the text is unusable), and
// what it says is wrong: empty when nothing is.
struct Read {
    ShellConfiguration configuration;
    std::string problem;
};

Read read(const std::string& json) {
    auto configuration = ShellConfiguration::parse(json);
    if (!configuration) return {ShellConfiguration::defaults(), configuration.error().localizedDescription()};
    std::string names;
    for (const auto& name : configuration->ignoredMembers) names += (names.empty() ? "" : ", ") + name;
    return {*configuration, names};
}

} // namespace

TEST(ShellConfiguration, ReadsEveryMember) {
    auto c = parsed(R"({"startPage":"start.html?x=1","plugins":{"NativeApi":"NativeApi"},
        "allowNavigation":["http://localhost:*"],"launchScreen":{"autoHide":false,"fadeDuration":1.5,"delay":2},
        "errorPage":"error.html","fileTransfer":{"maxUnsizedDownloadBytes":8589934592}})");
    EXPECT_EQ(c.startPage, "start.html?x=1");
    EXPECT_EQ(c.maxUnsizedDownloadBytes, 8ull << 30);
    EXPECT_EQ(c.plugins.at("NativeApi"), "NativeApi");
    EXPECT_EQ(c.allowNavigation, std::vector<std::string>{"http://localhost:*"});
    EXPECT_FALSE(c.launchAutoHide);
    EXPECT_DOUBLE_EQ(c.launchFadeDuration, 1.5);
    EXPECT_DOUBLE_EQ(c.launchDelay, 2);
    EXPECT_EQ(c.errorPage, "error.html");
    EXPECT_EQ(c.plugins.size(), 1u);
    EXPECT_FALSE(c.ownOriginByDefault);
    EXPECT_FALSE(c.usingDefaults);
}

TEST(ShellConfiguration, MalformedTextOrMembersKeepTheDefaults) {
    for (const char* json : {"not json", "[1,2]", R"({"startPage":5,"launchScreen":{"fadeDuration":-1},"plugins":[]})",
                             R"({"fileTransfer":{"maxUnsizedDownloadBytes":0}})", R"({"fileTransfer":{"maxUnsizedDownloadBytes":1.5}})",
                             R"({"fileTransfer":{"maxUnsizedDownloadBytes":"1"}})", R"({"fileTransfer":7})"}) {
        auto [c, problem] = read(json);
        EXPECT_FALSE(problem.empty()) << json;
        EXPECT_FALSE(c.startPage) << json;
        EXPECT_TRUE(c.launchAutoHide) << json;
        EXPECT_DOUBLE_EQ(c.launchFadeDuration, 0.25) << json;
        EXPECT_EQ(c.maxUnsizedDownloadBytes, 1ull << 30) << json;
        // Only a file that says nothing usable falls back to the newcomer's defaults.
        EXPECT_EQ(c.usingDefaults, json[0] != '{') << json;
    }
}

// Without a usable file, or one that names no lists, the app still works:
// its plug-ins under their own names, its own loopback origin allowed,
// nothing else. A file that names the lists gets only those.
TEST(ShellConfiguration, NoListsOfferThePluginsAndTheAppsOwnOrigin) {
    platform::shell::PluginRegistry::shared().registerClass("Greeter", [] { return nullptr; });
    for (auto c : {ShellConfiguration::load("/nonexistent/config.json"), read("{").configuration,
                   read(R"({"app":{"id":"org.example.Notes"},"plugins":7})").configuration}) {
        EXPECT_TRUE(c.ownOriginByDefault);
        EXPECT_FALSE(c.startPage);
        EXPECT_EQ(c.plugins.at("Greeter"), "Greeter");
        EXPECT_FALSE(c.allowsNavigationTo("http://localhost:64000/"));
        EXPECT_TRUE(c.allowsNavigationTo("about:blank"));

        c.allowOwnOrigin("http://localhost:64000/");
        c.allowOwnOrigin("https://example.com/");  // not the app's own server
        c.allowOwnOrigin("index.html");
        EXPECT_TRUE(c.allowsNavigationTo("http://localhost:64000/pages/second.html"));
        EXPECT_TRUE(c.allowsScriptAccessFrom("http://localhost:64000/"));
        EXPECT_FALSE(c.allowsNavigationTo("http://localhost:64001/"));
        EXPECT_FALSE(c.allowsNavigationTo("https://example.com/"));
    }
}

TEST(ShellConfiguration, AppSectionNamesTheAppOrKeepsTheDefaults) {
    auto c = parsed(R"({"app":{"id":"org.example.Notes","name":"Notes","icon":"Assets/notes.png","device":"desktop",
        "summary":"read by the packaging only"}})");
    EXPECT_EQ(c.app.id, "org.example.Notes");
    EXPECT_EQ(c.app.name, "Notes");
    EXPECT_EQ(c.app.icon, "Assets/notes.png");
    EXPECT_EQ(c.app.device, "desktop");

    const platform::shell::AppSection defaults;
    EXPECT_EQ(parsed("{}").app.id, defaults.id);
    EXPECT_EQ(parsed("{}").app.name, "loopview");
    for (const char* json : {R"({"app":{"id":"notes"}})", R"({"app":{"id":"org..notes"}})", R"({"app":{"id":"org.1x"}})",
                             R"({"app":{"id":"org.ex/ample"}})", R"({"app":{"icon":"../../etc/icon.png"}})",
                             R"({"app":{"icon":"/usr/share/icon.png"}})", R"({"app":{"name":7}})", R"({"app":[]})"}) {
        auto [configuration, problem] = read(json);
        const auto& app = configuration.app;
        EXPECT_FALSE(problem.empty()) << json;
        EXPECT_EQ(app.id, defaults.id) << json;
        EXPECT_EQ(app.name, defaults.name) << json;
        EXPECT_FALSE(app.icon) << json;
    }
    for (const char* id : {"org.example.Notes", "io.github.some-one.App_2", "a.b"}) EXPECT_TRUE(platform::shell::AppSection::isValidId(id)) << id;
    EXPECT_FALSE(platform::shell::AppSection::isValidId(std::string(250, 'a') + ".bcdefg"));
}

TEST(ShellConfiguration, WebMemoryLimitIsWholeMebibytesOrAnError) {
    struct Case {
        const char* value;
        std::optional<unsigned> limit;  // absent: refused, the host's default holds
    } cases[] = {
        {"300", 300u}, {"0", 0u}, {"1048576", 1048576u}, {"2048.0", 2048u},
        {"-1", std::nullopt}, {"1.5", std::nullopt}, {"1048577", std::nullopt}, {"1e300", std::nullopt},
        {"\"300\"", std::nullopt}, {"null", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string json = std::string(R"({"app":{"webMemoryLimit":)") + c.value + "}}";
        auto [configuration, problem] = read(json);
        EXPECT_EQ(configuration.app.webMemoryLimit, c.limit) << json;
        EXPECT_EQ(!problem.empty(), !c.limit) << json;
    }
    EXPECT_FALSE(parsed("{}").app.webMemoryLimit);
}

TEST(ShellConfiguration, NavigationMatchesSchemeHostAndPortExactly) {
    auto c = parsed(R"({"allowNavigation":["http://localhost:*","http://127.0.0.1:8080","https://example.org","about:blank"]})");
    struct Case {
        const char* url;
        bool allowed;
    } cases[] = {
        {"http://localhost:64000/", true},
        {"http://localhost:64000/pages/a.html?q#f", true},
        {"http://LOCALHOST:1/", true},
        {"http://localhost/", true},                     // any port includes the default one
        {"https://localhost:64000/", false},             // scheme differs
        {"http://localhost.evil.com:64000/", false},     // no prefix match on the host
        {"http://localhost:64000@evil.com/", false},     // user info is not the host
        {"http://evil.com/?http://localhost:64000/", false},
        {"http://127.0.0.1:8080/x", true},
        {"http://127.0.0.1:8081/", false},
        {"http://127.0.0.1/", false},
        {"https://example.org/", true},
        {"https://example.org:443/", true},
        {"https://example.org:444/", false},
        {"https://sub.example.org/", false},
        {"about:blank", true},
        {"about:srcdoc", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"localhost:64000", false},
        {"", false},
    };
    for (const auto& test : cases) EXPECT_EQ(c.allowsNavigationTo(test.url), test.allowed) << test.url;
}

TEST(ShellConfiguration, ScriptAccessNeedsAnOriginWithAHost) {
    auto c = parsed(R"({"allowNavigation":["http://localhost:*","about:blank","about:*"]})");
    EXPECT_TRUE(c.allowsScriptAccessFrom("http://localhost:64000/index.html"));
    EXPECT_FALSE(c.allowsScriptAccessFrom("about:blank"));
    EXPECT_FALSE(c.allowsScriptAccessFrom("http://127.0.0.1:64000/"));
    EXPECT_TRUE(c.allowsNavigationTo("about:srcdoc"));
}

TEST(ShellConfiguration, ServerSectionOptsIntoTheFallbackAndFolderRedirects) {
    struct Case {
        const char* json;
        std::optional<std::string> fallback;
        std::optional<bool> folderRedirects;
        bool wrong;
    };
    for (const auto& c : std::vector<Case>{
             {R"({})", std::nullopt, std::nullopt, false},
             {R"({"server":{}})", std::nullopt, std::nullopt, false},
             {R"({"server":{"fallback":"index.html","folderRedirects":true}})", "index.html", true, false},
             {R"({"server":{"fallback":"app/200.html","folderRedirects":false}})", "app/200.html", false, false},
             {R"({"server":{"fallback":false}})", "", std::nullopt, false},  // off, in dev mode too
             {R"({"server":{"fallback":true}})", std::nullopt, std::nullopt, true},
             {R"({"server":{"fallback":""}})", std::nullopt, std::nullopt, true},
             {R"({"server":{"fallback":"../secret.html"}})", std::nullopt, std::nullopt, true},
             {R"({"server":{"fallback":"/etc/passwd"}})", std::nullopt, std::nullopt, true},
             {R"({"server":{"folderRedirects":"yes"}})", std::nullopt, std::nullopt, true},
             {R"({"server":"index.html"})", std::nullopt, std::nullopt, true},
             {R"({"server":{"someday":1,"fallback":"index.html"}})", "index.html", std::nullopt, false},
         }) {
        auto [configuration, problem] = read(c.json);
        const auto& server = configuration.server;
        EXPECT_EQ(server.fallback, c.fallback) << c.json;
        EXPECT_EQ(server.folderRedirects, c.folderRedirects) << c.json;
        EXPECT_EQ(!problem.empty(), c.wrong) << c.json;
        if (!problem.empty() && c.wrong) {
            EXPECT_NE(problem.find("server"), std::string::npos) << c.json;
        }
    }
    EXPECT_FALSE(ShellConfiguration::loadServerSection("/nonexistent/config.json").fallback);
}

TEST(ShellConfiguration, AContentSecurityPolicyIsTakenOnlyAsASendableHeaderValue) {
    const std::string notAHeader =
        "server.contentSecurityPolicy (not a header value: a line break, a control character or a byte outside ASCII)";
    struct Case {
        const char* json;
        std::string policy;  // empty: none
        std::string wrong;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"server":{}})", "", ""},
             {R"({"server":{"contentSecurityPolicy":"default-src 'self'"}})", "default-src 'self'", ""},
             {R"({"server":{"contentSecurityPolicy":"  img-src data: "}})", "img-src data:", ""},
             {R"({"server":{"contentSecurityPolicy":""}})", "", ""},
             {R"({"server":{"contentSecurityPolicy":"default-src *\r\nSet-Cookie: a=b"}})", "", notAHeader},
             {R"({"server":{"contentSecurityPolicy":"default-src *\n"}})", "", notAHeader},
             {R"({"server":{"contentSecurityPolicy":"default-src \u0000"}})", "", notAHeader},
             {R"({"server":{"contentSecurityPolicy":"img-src https://\u00e9.example"}})", "", notAHeader},
             {R"({"server":{"contentSecurityPolicy":"   "}})", "", notAHeader},
             {R"({"server":{"contentSecurityPolicy":["default-src 'self'"]}})", "", "server.contentSecurityPolicy"},
         }) {
        auto [configuration, problem] = read(c.json);
        EXPECT_EQ(configuration.server.contentSecurityPolicy, c.policy) << c.json;
        EXPECT_EQ(problem, c.wrong) << c.json;
    }
}

TEST(ShellConfiguration, EnginePermissionsComeFromThePermissionsMember) {
    using platform::web::PermissionKind;
    auto [granting, problem] = read(R"({"permissions":{"engine":{"geolocation":"allow","camera":"deny","midi":"allow"}}})");
    EXPECT_TRUE(granting.enginePermissions.allows(PermissionKind::Geolocation));
    EXPECT_FALSE(granting.enginePermissions.allows(PermissionKind::Camera));
    EXPECT_EQ(problem, "permissions.engine.midi");
    for (const char* json : {"{}", R"({"permissions":{}})", R"({"permissions":{"engine":{}}})"}) {
        auto [configuration, none] = read(json);
        for (std::size_t i = 0; i < platform::web::kPermissionKindCount; ++i)
            EXPECT_FALSE(configuration.enginePermissions.allows(static_cast<PermissionKind>(i))) << json;
        EXPECT_EQ(none, "") << json;
    }
}

TEST(ShellConfiguration, ServerSectionOptsIntoKeepAlive) {
    struct Case {
        const char* json;
        std::optional<bool> keepAlive;
        bool wrong;
    };
    for (const auto& c : std::vector<Case>{
             {R"({"server":{}})", std::nullopt, false},
             {R"({"server":{"keepAlive":true}})", true, false},
             {R"({"server":{"keepAlive":false,"fallback":"index.html"}})", false, false},
             {R"({"server":{"keepAlive":"yes"}})", std::nullopt, true},
             {R"({"server":{"keepAlive":1}})", std::nullopt, true},
         }) {
        auto [configuration, problem] = read(c.json);
        EXPECT_EQ(configuration.server.keepAlive, c.keepAlive) << c.json;
        EXPECT_EQ(!problem.empty(), c.wrong) << c.json;
    }
}

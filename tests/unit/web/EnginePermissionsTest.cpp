// The engine's permission requests: the configuration's answers per kind,
// the decision line, and a web view that nobody gave a policy denying all.
#include "WebTestSupport.hpp"

#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/web/EnginePermissions.hpp"

#include <gtest/gtest.h>

using namespace platform::web;

namespace {

// The paths of settings that couldn't be used come back through wrong. If the JSON itself doesn't
// parse, the test is marked as failed but goes on with a null value, so an empty result is never
// dereferenced.
EnginePermissions parsed(const std::string& json, std::vector<std::string>& wrong) {
    auto value = platform::parseJson(json, true);
    EXPECT_TRUE(value) << json;
    return EnginePermissions::parse(value ? *value : boost::json::value(), wrong);
}

// Walks the kinds by their numeric value, which relies on the enumerators running from 0 without
// gaps. The result is in enumerator order, so the expected lists must be written in that order
// too, whatever order the JSON has.
std::vector<PermissionKind> allowedKinds(const EnginePermissions& permissions) {
    std::vector<PermissionKind> kinds;
    for (std::size_t i = 0; i < kPermissionKindCount; ++i)
        if (permissions.allows(static_cast<PermissionKind>(i))) kinds.push_back(static_cast<PermissionKind>(i));
    return kinds;
}

TEST(EnginePermissions, EveryKindHasOneNameThatReadsBack) {
    for (std::size_t i = 0; i < kPermissionKindCount; ++i) {
        const auto kind = static_cast<PermissionKind>(i);
        // The lookup returns an optional, and an empty one doesn't equal any kind, so a kind whose
        // name isn't recognised fails here.
        EXPECT_EQ(permissionKindNamed(permissionName(kind)), kind) << permissionName(kind);
    }
    // Names match exactly: a capital letter, a trailing space or a hyphenated spelling is not
    // accepted.
    for (const char* name : {"", "Geolocation", "pointer-lock", "camera ", "midi"})
        EXPECT_FALSE(permissionKindNamed(name)) << name;
}

TEST(EnginePermissions, TheConfigurationGrantsKindByKindAndDeniesTheRest) {
    using K = PermissionKind;
    // In wrong, a bad entry is listed by its full dotted path, and a value that isn't an object at
    // all gives just "permissions.engine". A proper "deny" is not an error and isn't listed. One
    // bad entry doesn't spoil its neighbours: geolocation is still granted beside three that are
    // refused.
    struct Case {
        const char* json;
        std::vector<K> allowed;
        std::vector<std::string> wrong;
    };
    for (const auto& c : std::vector<Case>{
             {R"({})", {}, {}},
             {R"({"geolocation": "allow"})", {K::Geolocation}, {}},
             {R"({"geolocation": "allow", "camera": "deny", "microphone": "allow", "pointerLock": "allow"})",
              {K::Geolocation, K::Microphone, K::PointerLock},
              {}},
             {R"({"notifications": "allow", "clipboard": "allow", "storageAccess": "allow", "mediaKeys": "allow",
                 "deviceInfo": "allow"})",
              {K::Notifications, K::Clipboard, K::StorageAccess, K::MediaKeys, K::DeviceInfo},
              {}},
             // Anything but the two words, or a name of no kind, stays denied and is said.
             {R"({"camera": true, "microphone": "Allow", "midi": "allow", "geolocation": "allow"})",
              {K::Geolocation},
              {"permissions.engine.camera", "permissions.engine.microphone", "permissions.engine.midi"}},
             {R"({"camera": null, "deviceInfo": ["allow"]})", {}, {"permissions.engine.camera", "permissions.engine.deviceInfo"}},
             {R"(["camera"])", {}, {"permissions.engine"}},
             {R"("allow")", {}, {"permissions.engine"}},
         }) {
        // A new list for each case keeps the paths of one case out of the next comparison.
        std::vector<std::string> wrong;
        const auto permissions = parsed(c.json, wrong);
        EXPECT_EQ(allowedKinds(permissions), c.allowed) << c.json;
        EXPECT_EQ(wrong, c.wrong) << c.json;
    }
}

TEST(EnginePermissions, ARequestIsAllowedOnlyWhenEveryKindItNamesIs) {
    using K = PermissionKind;
    // A fresh object grants nothing, so after this one call the microphone is still denied without
    // being set.
    EnginePermissions permissions;
    permissions.set(K::Camera, true);
    EXPECT_TRUE(permissions.allowsAll({K::Camera}));
    EXPECT_FALSE(permissions.allowsAll({K::Camera, K::Microphone}));  // getUserMedia({video, audio})
    // An empty list needs its own rule, since a plain check that all kinds are allowed would be
    // true when there are none.
    EXPECT_FALSE(permissions.allowsAll({}));                          // a request of no known kind
    permissions.set(K::Microphone, true);
    EXPECT_TRUE(permissions.allowsAll({K::Camera, K::Microphone}));
    // Taking back one grant is enough to refuse the pair again, although the microphone stays
    // allowed.
    permissions.set(K::Camera, false);
    EXPECT_FALSE(permissions.allowsAll({K::Camera, K::Microphone}));
}

TEST(EnginePermissions, TheWebsPermissionNamesMapToTheKindsTheyQuery) {
    using K = PermissionKind;
    // These names are a separate vocabulary from the configuration's: "clipboard-read" here is
    // clipboard there, and "storage-access" is storageAccess. "clipboard-write" maps to nothing
    // even though a clipboard kind exists, so a caller must handle an empty result.
    const std::vector<std::pair<const char*, std::optional<K>>> cases = {
        {"geolocation", K::Geolocation},     {"camera", K::Camera},
        {"microphone", K::Microphone},       {"notifications", K::Notifications},
        {"clipboard-read", K::Clipboard},    {"storage-access", K::StorageAccess},
        {"clipboard-write", std::nullopt},   {"push", std::nullopt},
        {"screen-wake-lock", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& [name, kind] : cases) EXPECT_EQ(permissionKindQueried(name), kind) << name;
}

// Builds a request from plain values. The engine's own name matters when kinds is empty, because
// the decision line then has no kind to print; a requester is for a party other than the page,
// such as embedded content.
PermissionRequest request(std::vector<PermissionKind> kinds, const char* page, std::string engineName = {},
                          std::optional<std::string> requester = std::nullopt) {
    PermissionRequest r;
    r.kinds = std::move(kinds);
    r.engineName = std::move(engineName);
    r.page = platform::Url::urlWithString(page);
    r.requester = std::move(requester);
    return r;
}

TEST(EnginePermissions, TheLineSaysWhatWasAskedByWhomAndTheAnswer) {
    using K = PermissionKind;
    // The page is cut down to scheme, host and port, so path, query and fragment stay out of the
    // log. Kinds are joined with "and", and a requester is named ahead of the page it asked in.
    // about:blank has no host and is printed whole.
    struct Case {
        PermissionRequest request;
        bool allowed;
        std::string line;
    };
    // 515 characters long, 15 of them before the x's. The line keeps the first 120, which is the
    // prefix and 105 x's, and marks the cut with three dots.
    const std::string longData = "data:text/html," + std::string(500, 'x');
    for (const auto& c : std::vector<Case>{
             {request({K::Geolocation}, "http://localhost:64000/index.html?q#f"), false,
              "Permission geolocation asked by http://localhost:64000: denied"},
             {request({K::Camera, K::Microphone}, "http://localhost:64000/"), true,
              "Permission camera and microphone asked by http://localhost:64000: allowed"},
             {request({}, "https://maps.example/a", "WebKitInstallMissingMediaPluginsPermissionRequest"), false,
              "Permission WebKitInstallMissingMediaPluginsPermissionRequest asked by https://maps.example: denied"},
             {request({K::StorageAccess}, "http://localhost:64000/", {}, std::string("video.example")), false,
              "Permission storageAccess asked by video.example in http://localhost:64000: denied"},
             {request({K::PointerLock}, "about:blank"), false, "Permission pointerLock asked by about:blank: denied"},
             {request({K::Notifications}, longData.c_str()), false,
              "Permission notifications asked by " + longData.substr(0, 120) + "...: denied"},
         }) {
        EXPECT_EQ(permissionDecisionLine(c.request, c.allowed), c.line);
    }
    // The page is never set here, and the line must still have something to print in its place.
    PermissionRequest nowhere;
    nowhere.kinds = {K::Clipboard};
    EXPECT_EQ(permissionDecisionLine(nowhere, false), "Permission clipboard asked by (no page): denied");
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class WebViewPermissionTest : public WebTest {};

TEST_F(WebViewPermissionTest, AViewWithoutAPolicyDeniesEveryRequestAndSaysSo) {
    platform::log::Capture capture;
    auto view = platform::web::WebView::create();
    // Both entry points are called for each kind, yet the count below expects one line per kind.
    // So asking whether something is permitted stays silent and deciding writes the line.
    for (std::size_t i = 0; i < kPermissionKindCount; ++i) {
        const auto asked = request({static_cast<PermissionKind>(i)}, "http://localhost:64000/");
        EXPECT_FALSE(view->enginePermits(asked));
        EXPECT_FALSE(view->engineDecidePermission(asked));
    }
    const auto lines = capture.systemLines();
    // Has to stop the test on failure, because front() on an empty list is undefined.
    ASSERT_EQ(lines.size(), kPermissionKindCount);
    EXPECT_EQ(lines.front(), "Permission geolocation asked by http://localhost:64000: denied");
}

TEST_F(WebViewPermissionTest, ThePolicyAnswersAndOnlyADecisionWritesALine) {
    platform::log::Capture capture;
    auto view = platform::web::WebView::create();
    std::vector<std::string> asked;
    // The whole list is compared, so a request for geolocation together with another kind would be
    // refused by this policy.
    view->setPermissionPolicy([&](const PermissionRequest& r) {
        // A page address can be absent, so it is tested before use.
        asked.push_back(r.page ? r.page->absoluteString() : "");
        return r.kinds == std::vector<PermissionKind>{PermissionKind::Geolocation};
    });
    EXPECT_TRUE(view->enginePermits(request({PermissionKind::Geolocation}, "http://localhost:64000/")));
    // Checked between the two calls, so a line written by the query couldn't be mistaken for one
    // from the decision.
    EXPECT_TRUE(capture.systemLines().empty());
    EXPECT_TRUE(view->engineDecidePermission(request({PermissionKind::Geolocation}, "http://localhost:64000/")));
    EXPECT_FALSE(view->engineDecidePermission(request({PermissionKind::Camera}, "http://localhost:64000/")));
    EXPECT_EQ(capture.systemLines(), (std::vector<std::string>{
                                         "Permission geolocation asked by http://localhost:64000: allowed",
                                         "Permission camera asked by http://localhost:64000: denied",
                                     }));
    // One query and two decisions make three calls: the answer for geolocation isn't remembered
    // from the query, and the policy is asked again when it comes to the decision.
    EXPECT_EQ(asked.size(), 3u);
}

} // namespace

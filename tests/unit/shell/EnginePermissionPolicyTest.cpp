// The main web view's answer to the engine's permission requests: what
// permissions.engine grants, to the pages that may call plug-ins only.
#include "support/ShellFixture.hpp"

#include "platform/shell/ShellViewController.hpp"
#include "platform/web/WebView.hpp"

using platform::web::PermissionKind;

namespace {

class EnginePermissionPolicyTest : public ShellFixture {
protected:
    // The configuration must be on disk before the controller is built from the bundle's path. The
    // controller is kept in a member, so it outlives this function while the test uses its web
    // view.
    std::shared_ptr<platform::web::WebView> mainWebView(const std::string& config) {
        writeConfig(config);
        controller_ = std::make_shared<platform::shell::ShellViewController>(bundle.path());
        controller_->setStartPage("http://localhost:64000/");
        controller_->view();
        return controller_->webView();
    }
    static platform::web::PermissionRequest asked(std::vector<PermissionKind> kinds, const char* page) {
        platform::web::PermissionRequest request;
        request.kinds = std::move(kinds);
        request.page = platform::Url::urlWithString(page);
        return request;
    }
    // The controller goes first, while what the base fixture set up is still in place.
    void TearDown() override {
        controller_.reset();
        ShellFixture::TearDown();
    }
    std::shared_ptr<platform::shell::ShellViewController> controller_;
};

TEST_F(EnginePermissionPolicyTest, TheAppsOwnPagesGetWhatIsGrantedAndNoOtherPage) {
    // The other site and about:blank are open to navigation on purpose: being allowed to show a
    // page must not bring the engine's permissions with it.
    auto view = mainWebView(R"({
      "allowNavigation": ["http://localhost:*", "https://maps.example", "about:blank"],
      "permissions": { "engine": { "geolocation": "allow", "camera": "allow", "microphone": "deny" } }
    })");
    // A request is judged as a whole: camera and microphone together are refused because the
    // microphone is denied. A kind the configuration does not name, such as notifications, is
    // refused, and so is a request that names no kind.
    struct Case {
        std::vector<PermissionKind> kinds;
        const char* page;
        bool allowed;
    };
    for (const auto& c : std::vector<Case>{
             {{PermissionKind::Geolocation}, "http://localhost:64000/index.html", true},
             {{PermissionKind::Camera}, "http://localhost:64000/", true},
             {{PermissionKind::Camera, PermissionKind::Microphone}, "http://localhost:64000/", false},
             {{PermissionKind::Microphone}, "http://localhost:64000/", false},
             {{PermissionKind::Notifications}, "http://localhost:64000/", false},
             {{}, "http://localhost:64000/", false},
             // Shown in the main web view, but no page of the app's.
             {{PermissionKind::Geolocation}, "https://maps.example/", false},
             {{PermissionKind::Geolocation}, "http://localhost:64001/", false},
             {{PermissionKind::Geolocation}, "about:blank", false},
         }) {
        EXPECT_EQ(view->engineDecidePermission(asked(c.kinds, c.page)), c.allowed) << c.page;
    }
}

TEST_F(EnginePermissionPolicyTest, WithoutTheMemberEveryKindIsDenied) {
    // The three ways to leave the grant out: no permissions at all, permissions without "engine",
    // and an empty "engine".
    for (const char* config : {"{}", R"({"permissions": {"allow": ["Echo.*"]}})", R"({"permissions": {"engine": {}}})"}) {
        auto view = mainWebView(config);
        // Walks the kinds by number, which relies on the enumerators running from 0 without gaps
        // up to the count.
        for (std::size_t i = 0; i < platform::web::kPermissionKindCount; ++i)
            EXPECT_FALSE(view->engineDecidePermission(asked({static_cast<PermissionKind>(i)}, "http://localhost:64000/")))
                << config << " " << platform::web::permissionName(static_cast<PermissionKind>(i));
    }
}

} // namespace

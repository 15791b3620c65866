#include "app/AppDelegate.hpp"

#include "app/MainViewController.hpp"
#include "platform/foundation/DirectoryWatcher.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/http/WebServer.hpp"

namespace app {

AppDelegate::AppDelegate() = default;

// The watcher stops (and its thread ends) before the rest goes.
AppDelegate::~AppDelegate() = default;

// The server follows the app into the background and back on its own
// (LocalWebServer.cpp registers that when it starts it).
bool AppDelegate::didFinishLaunchingWithOptions(platform::ui::Application& application,
                                                const platform::shell::LaunchOptions& options) {
    viewController = std::make_shared<MainViewController>(folders.bundle);
    if (folders.development) {
        serveDevelopmentFolder();
    } else {
        if (folders.developmentServer) contentCacheAge_ = 0;  // as in dev mode
        setupAndServeWebContent();
        // What the web engine cached from the replaced content must not be shown.
        viewController->setClearsCacheBeforeStartPage(contentReplaced());
    }
    configureWebView();
    return ShellAppDelegate::didFinishLaunchingWithOptions(application, options);
}

void AppDelegate::configureWebView() {
    if (!viewController) return;
    if (folders.developmentServer) {
        const std::string& page = *folders.developmentServer;
        platform::log::system(platform::log::format(
            "Dev server: the main web view loads %@; its origin reaches the plug-ins and the console.", {page}));
        viewController->setStartPage(page);
        viewController->setAppOrigin(page);
        return;
    }
    if (!webServer()) return;
    std::string address = webServer()->serverURL();
    if (!address.empty()) viewController->setStartPage(address);
}

} // namespace app

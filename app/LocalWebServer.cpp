#include "app/LocalWebServer.hpp"

#include "app/AppDelegate.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/http/WebServer.hpp"
#include "platform/ui/Application.hpp"

#include <optional>
#include <string>
#include <vector>

namespace app {

bool startServerOnFirstFreePort(platform::http::WebServer& server, std::uint16_t first, std::uint16_t last) {
    namespace log = platform::log;
    for (std::uint32_t port = first; port <= last; ++port) {
        auto error = server.startWithPort(static_cast<std::uint16_t>(port), true);
        if (!error) {
            // Started in the background the server has no address yet: "(null)".
            std::string url = server.serverURL();
            log::system(log::format("Server started at %@", {url.empty() ? std::nullopt
                                                                           : std::optional<std::string_view>(url)}));
            return true;
        }
        log::system(log::format("Failed to start web server: %@", {error->localizedDescription()}));
    }
    log::system("Failed to start the server on any port");
    return false;
}

namespace {

// The server follows the app into the background and back. One server per
// launch: a new one replaces the observers of the one before.
void followApplicationState(const std::shared_ptr<platform::http::WebServer>& server) {
    using platform::ui::Application;
    using platform::ui::ApplicationNotification;
    static std::vector<Application::ObserverId> observers;
    auto& application = Application::shared();
    for (auto id : observers) application.removeObserver(id);
    std::weak_ptr<platform::http::WebServer> weak = server;
    observers = {
        application.addObserver(ApplicationNotification::DidEnterBackground,
                                [weak] {
                                    if (auto s = weak.lock()) s->applicationDidEnterBackground();
                                }),
        application.addObserver(ApplicationNotification::WillEnterForeground,
                                [weak] {
                                    if (auto s = weak.lock()) s->applicationWillEnterForeground();
                                }),
    };
    server->setApplicationInBackground(application.applicationState() ==
                                       platform::ui::ApplicationState::Background);
}

} // namespace
} // namespace app

void AppDelegate::startLocalWebServerWithContentPath(const std::string& path) {
    auto server = platform::http::WebServer::create();
    setWebServer(server);
    server->addGETHandlerForBasePath("/", path, "index.html", contentCacheAge_, true);
    app::followApplicationState(server);
    app::startServerOnFirstFreePort(*server, app::kFirstServerPort, app::kLastServerPort);
}

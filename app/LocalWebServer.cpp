#include "app/LocalWebServer.hpp"

#include "app/AppDelegate.hpp"
#include "app/ServerPort.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/http/WebServer.hpp"
#include "platform/ui/Application.hpp"

#include <optional>
#include <string>
#include <vector>

namespace app {

bool startServerOnFirstFreePort(platform::http::WebServer& server, std::uint16_t first, std::uint16_t last) {
    return startServerOnFirstFreePort(server, portSearchOrder(std::nullopt, first, last)).has_value();
}

std::optional<std::uint16_t> startServerOnFirstFreePort(platform::http::WebServer& server,
                                                        const std::vector<std::uint16_t>& ports) {
    namespace log = platform::log;
    for (std::uint16_t port : ports) {
        auto started = server.startWithPort(port, true);
        if (started) {
            // Started in the background the server has no address yet: "(null)".
            std::string url = server.serverURL();
            log::system(log::format("Server started at %@", {url.empty() ? std::nullopt
                                                                           : std::optional<std::string_view>(url)}));
            return port;
        }
        log::system(log::format("Failed to start web server: %@", {started.error().localizedDescription()}));
    }
    log::system("Failed to start the server on any port");
    return std::nullopt;
}

platform::http::ServingRules servingRulesFor(const platform::shell::ServerSection& section, bool development) {
    platform::http::ServingRules rules;
    rules.fallback = section.fallback.value_or(development ? "index.html" : "");
    rules.folderRedirects = section.folderRedirects.value_or(development);
    return rules;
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

void AppDelegate::startLocalWebServerWithContentPath(const std::string& path) {
    namespace log = platform::log;
    auto server = platform::http::WebServer::create();
    setWebServer(server);
    const auto section = platform::shell::ShellConfiguration::loadServerSection(
        platform::appendingPathComponent(folders.bundle, "config.json"));
    // A developer's folder holds .env files and .git beside the pages.
    if (isDevelopmentRun()) server->hideDotNames();
    server->addGETHandlerForBasePath("/", path, "index.html", contentCacheAge_, true,
                                     app::servingRulesFor(section, isDevelopmentRun()));
    // One answer per connection unless the bundle asks for keep-alive.
    if (section.keepAlive.value_or(false)) server->setKeepAlive(true);
    // Read as a sendable header value, or left out with its line when the
    // whole configuration is read.
    if (!section.contentSecurityPolicy.empty()) server->setContentSecurityPolicy(section.contentSecurityPolicy);
    app::followApplicationState(server);

    // The last launch's port first, so the pages keep their origin and what
    // they stored under it.
    const auto remembered = app::readRememberedPort(folders.library);
    const auto started = app::startServerOnFirstFreePort(
        *server, app::portSearchOrder(remembered, app::kFirstServerPort, app::kLastServerPort));
    if (!started || folders.library.empty() || started == remembered) return;
    if (remembered) {
        const std::string old = "http://localhost:" + std::to_string(*remembered) + "/";
        log::system(log::format("The port this app last served on is taken: what its pages stored under %@ "
                                "(local storage, IndexedDB, service workers) is not visible this launch.",
                                {old}));
    }
    if (auto kept = app::rememberPort(folders.library, *started); !kept)
        log::system(log::format("Cannot remember the server's port: %@", {kept.error().localizedDescription()}));
}

} // namespace app

#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/shell/ShellAppDelegate.hpp"

namespace platform {
class FileManager;
namespace http {
class WebServer;
}
} // namespace platform

// The application delegate: stages the packaged web content, serves it on the
// loopback interface and points the shell's start page at the server.
class AppDelegate : public platform::shell::ShellAppDelegate {
public:
    // The name the application loop is given.
    static constexpr const char* className = "AppDelegate";

    ~AppDelegate() override = default;

    // Launch (AppDelegate.cpp): main view controller, staging and server,
    // start page, then the shell's own launch. Returns what the shell returns.
    bool didFinishLaunchingWithOptions(platform::ui::Application& application,
                                       const platform::shell::LaunchOptions& options) override;

    // Staging (ContentStaging.cpp).
    void setupAndServeWebContent();
    void copyBundleWWWFolder(const std::string& source, const std::string& target,
                             platform::FileManager& fileManager);
    // Whether this launch's staging replaced the content directory (pages and
    // scripts the web engine may have cached from the last launch are stale).
    bool contentReplaced() const { return contentReplaced_; }
    // The file manager staging works with: the shared one unless one was set (tests).
    std::shared_ptr<platform::FileManager> fileManager() const;
    void setFileManager(std::shared_ptr<platform::FileManager> manager) { fileManager_ = std::move(manager); }

    // Server start-up (LocalWebServer.cpp). Virtual so tests can observe the hand-off.
    virtual void startLocalWebServerWithContentPath(const std::string& path);

    // Points the shell's start page at the server's address, when it has one.
    void configureWebView();

    const std::shared_ptr<platform::http::WebServer>& webServer() const { return webServer_; }
    void setWebServer(std::shared_ptr<platform::http::WebServer> server) { webServer_ = std::move(server); }

private:
    std::shared_ptr<platform::http::WebServer> webServer_;
    std::shared_ptr<platform::FileManager> fileManager_;
    bool contentReplaced_ = false;
};

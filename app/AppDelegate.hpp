#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "platform/shell/ShellAppDelegate.hpp"

namespace platform {
class DirectoryWatcher;
class FileManager;
namespace http {
class WebServer;
}
} // namespace platform

namespace app {

// The application delegate: stages the packaged web content, serves it on the
// loopback interface and points the shell's start page at the server.
class AppDelegate : public platform::shell::ShellAppDelegate {
public:
    // The name the application loop is given.
    static constexpr const char* className = "AppDelegate";

    AppDelegate();
    ~AppDelegate() override;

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
    // How long staging waits for another launch on the same Library folder
    // before it goes on without the folder's lock (30 s; tests shorten it).
    void setStagingLockPatience(std::chrono::milliseconds patience) { stagingLockPatience_ = patience; }

    // Server start-up (LocalWebServer.cpp). Virtual so tests can observe the hand-off.
    virtual void startLocalWebServerWithContentPath(const std::string& path);

    // Dev mode (DevMode.cpp): serve `folder` as it is, without staging and
    // with answers revalidated on every use, and reload the main web view once
    // per save below it (folders.development, from --dev).
    void serveDevelopmentFolder();
    // What a batch of changed files (relative paths) does in dev mode.
    void reloadForChangedFiles(const std::vector<std::string>& changed);

    // Dev mode (--dev) or a dev server (--dev-url): answers revalidated, the
    // server's fallback and folder redirects on unless configured off.
    bool isDevelopmentRun() const { return folders.development || folders.developmentServer; }

    // Points the shell's start page at the server's address, when it has one
    // (at the dev server's with --dev-url, whose origin becomes the app's).
    void configureWebView();

    const std::shared_ptr<platform::http::WebServer>& webServer() const { return webServer_; }
    void setWebServer(std::shared_ptr<platform::http::WebServer> server) { webServer_ = std::move(server); }

private:
    std::shared_ptr<platform::http::WebServer> webServer_;
    std::shared_ptr<platform::FileManager> fileManager_;
    bool contentReplaced_ = false;
    std::chrono::milliseconds stagingLockPatience_ = std::chrono::seconds(30);
    std::unique_ptr<platform::DirectoryWatcher> watcher_;
    int contentCacheAge_ = 3600;  // seconds the served files may be kept; 0 in dev mode
};

} // namespace app

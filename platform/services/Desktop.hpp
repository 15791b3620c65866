#pragma once

#include "platform/foundation/Error.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace platform::services {

struct NetworkStatus {
    bool connected = false;
    std::string kind = "unknown";  // "ethernet", "wifi", "cellular", "none" or "unknown"
    bool operator==(const NetworkStatus&) const = default;
};

// What the ready-made plug-ins need of the desktop. The GTK host installs
// the desktop's own (clipboard, URI launcher, launcher-entry badge, network
// monitor); without it the headless one below serves, in the process alone.
// Every call is made on the main thread; callbacks come on it too.
class Desktop {
public:
    virtual ~Desktop() = default;

    virtual void copyText(const std::string& text) = 0;
    // The clipboard's text, nullopt when it holds none.
    virtual void pasteText(std::function<void(std::optional<std::string> text)> done) = 0;
    // Hands `uri` (http, https or mailto, checked by the caller) to the
    // desktop's default application.
    virtual std::optional<Error> openExternally(const std::string& uri) = 0;
    // The launcher-entry count docks and panels show; nullopt clears it.
    virtual void setBadge(std::optional<std::int64_t> count) = 0;
    virtual NetworkStatus networkStatus() = 0;
    // Called on every change of networkStatus() (replaces the last watcher).
    virtual void watchNetwork(std::function<void(const NetworkStatus&)> changed) = 0;
    virtual void beep() = 0;
    // The name the desktop knows the app by (its id), for the badge.
    virtual void setAppId(const std::string& appId) { appId_ = appId; }
    const std::string& appId() const { return appId_; }

    // The one in use (the headless one until a host installs another).
    static Desktop& current();
    static void install(std::unique_ptr<Desktop> desktop);

private:
    std::string appId_;
};

// In the process alone: a clipboard of its own, no links opened (an error
// says so), the badge kept, the network as GLib's monitor sees it, kind
// "unknown", no change events, a beep written as one line.
class HeadlessDesktop : public Desktop {
public:
    void copyText(const std::string& text) override { clipboard_ = text; }
    void pasteText(std::function<void(std::optional<std::string>)> done) override { done(clipboard_); }
    std::optional<Error> openExternally(const std::string& uri) override;
    void setBadge(std::optional<std::int64_t> count) override { badge_ = count; }
    NetworkStatus networkStatus() override;
    void watchNetwork(std::function<void(const NetworkStatus&)>) override {}
    void beep() override;

    const std::optional<std::int64_t>& badge() const { return badge_; }

private:
    std::optional<std::string> clipboard_;
    std::optional<std::int64_t> badge_;
};

} // namespace platform::services

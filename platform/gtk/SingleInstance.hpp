#pragma once

#include "platform/glib/Ownership.hpp"

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

namespace platform::gtk {

// The desktop's one-instance rule through the session bus: a GApplication
// under the instance's bus name. The first process owns the name; a later
// one asks it to activate (show its window), or to open the links and files
// it was given, and ends. Without a session bus
// every process counts as the first (the folder lock still guards the data).
class SingleInstance {
public:
    enum class Claim { First, ActivatedTheFirst };

    explicit SingleInstance(const std::string& busName);
    ~SingleInstance() = default;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // `items`: URIs (links, file: URLs) a later launch hands the first.
    Claim claim(const std::vector<std::string>& items = {});
    // Runs on the main loop when a later launch asks for the window.
    void onActivate(std::function<void()> handler) { handler_ = std::move(handler); }
    // Runs on the main loop with the URIs a later launch hands over (any
    // program on the bus may send them: the handler checks them).
    void onOpen(std::function<void(std::vector<std::string>)> handler) { openHandler_ = std::move(handler); }
    // The registered application of the first process, else null.
    GApplication* primary() const;

private:
    glib::Ref<GApplication> application_;
    std::function<void()> handler_;
    std::function<void(std::vector<std::string>)> openHandler_;
    glib::Connection activated_;  // declared last: they go first
    glib::Connection opened_;
};

} // namespace platform::gtk

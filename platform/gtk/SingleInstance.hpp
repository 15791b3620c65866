#pragma once

#include "platform/glib/Ownership.hpp"

#include <gio/gio.h>

#include <functional>
#include <string>

namespace platform::gtk {

// The desktop's one-instance rule through the session bus: a GApplication
// under the instance's bus name. The first process owns the name; a later
// one asks it to activate (show its window) and ends. Without a session bus
// every process counts as the first (the folder lock still guards the data).
class SingleInstance {
public:
    enum class Claim { First, ActivatedTheFirst };

    explicit SingleInstance(const std::string& busName);
    ~SingleInstance() = default;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Claim claim();
    // Runs on the main loop when a later launch asks for the window.
    void onActivate(std::function<void()> handler) { handler_ = std::move(handler); }

private:
    glib::Ref<GApplication> application_;
    std::function<void()> handler_;
    glib::Connection activated_;  // declared last: it goes first
};

} // namespace platform::gtk

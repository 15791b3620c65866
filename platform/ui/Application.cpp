/*
 * Keeps the application's lifecycle state and tells observers about each change, along with status
 * bar and system version queries. Transitions set the new state before posting, so an observer
 * that asks for the state sees the one just entered. Calls that skip a step run the missing one
 * first, posting both notifications in order.
 */
#include "platform/ui/Application.hpp"

#include "platform/ui/Device.hpp"

#include <charconv>
#include <vector>

namespace platform::ui {

Application& Application::shared() {
    static Application application;
    return application;
}

void Application::becomeActive() {
    if (state_ == ApplicationState::Active) return;
    // Leaves the state Inactive while WillEnterForeground is posted; Active follows only
    // afterwards.
    if (state_ == ApplicationState::Background) enterForeground();
    state_ = ApplicationState::Active;
    post(ApplicationNotification::DidBecomeActive);
}

void Application::resignActive() {
    if (state_ != ApplicationState::Active) return;
    state_ = ApplicationState::Inactive;
    post(ApplicationNotification::WillResignActive);
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background) return;
    if (state_ == ApplicationState::Active) resignActive();
    state_ = ApplicationState::Background;
    post(ApplicationNotification::DidEnterBackground);
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background) return;
    state_ = ApplicationState::Inactive;
    post(ApplicationNotification::WillEnterForeground);
}

Application::ObserverId Application::addObserver(ApplicationNotification name, std::function<void()> observer) {
    // Ids rise and the map is ordered by them, so observers of one notification run in the order
    // they were added.
    ObserverId id = nextId_++;
    observers_.emplace(id, std::make_pair(name, std::move(observer)));
    return id;
}

void Application::removeObserver(ObserverId id) { observers_.erase(id); }

void Application::post(ApplicationNotification name) {
    // Observers may add or remove observers while being told; each one that
    // was registered when the post began and is still registered is called.
    std::vector<ObserverId> ids;
    for (const auto& [id, entry] : observers_)
        if (entry.first == name) ids.push_back(id);
    for (ObserverId id : ids) {
        auto it = observers_.find(id);
        if (it == observers_.end()) continue;
        // Copied because the observer may remove itself while running, which would destroy the
        // stored function during its own call.
        auto observer = it->second.second;
        if (observer) observer();
    }
}

Rect Application::statusBarFrame() const {
    if (statusBarHidden_) return {};
    return Rect::make(0, 0, Device::screenSize().width, Device::statusBarHeight());
}

void Application::setStatusBarHidden(bool hidden) { statusBarHidden_ = hidden; }

std::string Application::systemVersion() const { return Device::profile().systemVersion; }

bool Application::isSystemVersionAtLeast(int major, int minor) const {
    // "16" reads as 16.0; components that do not parse read as 0.
    std::string version = systemVersion();
    int parts[2] = {0, 0};
    const char* p = version.data();
    const char* end = p + version.size();
    for (int i = 0; i < 2 && p < end; ++i) {
        auto [next, ec] = std::from_chars(p, end, parts[i]);
        if (ec != std::errc()) parts[i] = 0;
        // Anything after the digits is skipped up to the next dot, so "16b.4" reads as 16 and 4.
        p = next;
        while (p < end && *p != '.') ++p;
        if (p < end) ++p;
    }
    // The minor number counts only when the majors are equal: 17.0 is at least 16.4, while 16.2 is
    // not.
    return parts[0] != major ? parts[0] > major : parts[1] >= minor;
}

void Application::reset() {
    state_ = ApplicationState::Inactive;
    statusBarHidden_ = false;
    keyWindow_.reset();
    observers_.clear();
    nextId_ = 1;
}

} // namespace platform::ui

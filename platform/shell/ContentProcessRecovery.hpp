#pragma once

#include "platform/web/NavigationDelegate.hpp"

#include <chrono>
#include <deque>
#include <string>

namespace platform::shell {

// What the main web view does when its content process ends: it reloads by
// itself, unless the process has ended kLimit times within kWindow (a page
// that crashes or runs out of memory at every load would otherwise reload
// for ever); then it stops and waits for the user to ask.
class ContentProcessRecovery {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::size_t kLimit = 3;
    static constexpr Clock::duration kWindow = std::chrono::minutes(1);

    enum class Step { Reload, GiveUp };
    Step processEnded(Clock::time_point now);
    // The user asked for the page again: earlier ends no longer count.
    void reset() { ends_.clear(); }

    // The texts of the page shown on giving up: what happened, in words.
    static std::string givenUpTitle();
    static std::string givenUpMessage(web::WebProcessTermination reason);

private:
    std::deque<Clock::time_point> ends_;
};

} // namespace platform::shell

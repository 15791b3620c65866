/*
 * Decides after each end of the content process whether to reload, by counting the ends in a
 * sliding window, and words the page shown on giving up.
 */
#include "platform/shell/ContentProcessRecovery.hpp"

namespace platform::shell {

ContentProcessRecovery::Step ContentProcessRecovery::processEnded(Clock::time_point now) {
    // Ends at 0 s and 30 s reload and a third at 59 s gives up; were the third at 60 s, the first
    // would have dropped out and it would reload.
    ends_.push_back(now);
    while (!ends_.empty() && now - ends_.front() >= kWindow) ends_.pop_front();
    if (ends_.size() < kLimit) return Step::Reload;
    ends_.clear();  // the next end after the user's reload counts afresh
    return Step::GiveUp;
}

std::string ContentProcessRecovery::givenUpTitle() { return "The page stopped working"; }

std::string ContentProcessRecovery::givenUpMessage(web::WebProcessTermination reason) {
    std::string why;
    switch (reason) {
    case web::WebProcessTermination::ExceededMemoryLimit: why = "it used more memory than it may"; break;
    case web::WebProcessTermination::TerminatedByApp: why = "the app ended it"; break;
    case web::WebProcessTermination::Crashed:
    default: why = "it crashed"; break;
    }
    return "The page ended " + std::to_string(kLimit) + " times within a minute (the last time " + why +
           "), so it was not loaded again. Reload tries once more.";
}

} // namespace platform::shell

/*
 * Prints each distinct grant decision once while enabled. One mutex guards the switch, the set of
 * printed lines and the full mark, so threads can note decisions concurrently.
 */
#include "platform/shell/GrantAudit.hpp"

#include "platform/foundation/Log.hpp"

namespace platform::shell {

GrantAudit& GrantAudit::shared() {
    static GrantAudit audit;
    return audit;
}

void GrantAudit::setEnabled(bool enabled) {
    std::lock_guard lock(mutex_);
    enabled_ = enabled;
}

bool GrantAudit::enabled() const {
    std::lock_guard lock(mutex_);
    return enabled_;
}

void GrantAudit::note(const GrantDecision& decision) {
    std::string line = auditLine(decision);
    {
        std::lock_guard lock(mutex_);
        if (!enabled_ || full_ || printed_.count(line)) return;
        // With 4096 lines remembered, the next new one is replaced by this notice, and full_
        // silences those after it.
        if (printed_.size() >= kMaxDistinct) {
            full_ = true;
            line = "Grant: more than " + std::to_string(kMaxDistinct) + " distinct decisions; the rest are not printed.";
        } else {
            printed_.insert(line);
        }
    }
    // Printed after the lock is released, so slow output doesn't hold up other threads.
    log::output(line);
}

void GrantAudit::reset() {
    std::lock_guard lock(mutex_);
    printed_.clear();
    full_ = false;
}

std::string auditLine(const GrantDecision& decision) {
    return "Grant: " + decision.asked + (decision.allowed ? " allowed (" : " refused (") + decision.rule + ")";
}

} // namespace platform::shell

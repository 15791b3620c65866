#pragma once

#include "platform/shell/Grants.hpp"

#include <cstddef>
#include <mutex>
#include <set>
#include <string>

namespace loopview {
class Call;
}

namespace platform::shell {

// The --dev account of the grants: each distinct decision once, on standard
// output ("Grant: Files.writeText allowed (allow "Files.*")"), so a developer
// sees what their pages use and can narrow the grants to it. From any thread.
class GrantAudit {
public:
    // Distinct decisions remembered; past them one line says the rest go unprinted.
    static constexpr std::size_t kMaxDistinct = 4096;

    static GrantAudit& shared();

    void setEnabled(bool enabled);
    bool enabled() const;
    // Prints the decision when enabled and not printed before.
    void note(const GrantDecision& decision);
    // Forgets what was printed (tests).
    void reset();

private:
    mutable std::mutex mutex_;
    bool enabled_ = false;
    bool full_ = false;
    std::set<std::string> printed_;
};

// The audit line of a decision.
std::string auditLine(const GrantDecision& decision);

// Notes the decision and, when it refuses, rejects `call` with its message
// (and one system-log line); whether the call may go on.
bool enforceGrant(const GrantDecision& decision, const loopview::Call& call);

} // namespace platform::shell

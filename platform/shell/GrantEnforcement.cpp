#include "loopview/Call.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/shell/GrantAudit.hpp"

namespace platform::shell {

bool enforceGrant(const GrantDecision& decision, const loopview::Call& call) {
    GrantAudit::shared().note(decision);
    if (decision.allowed) return true;
    // A page may call as often as it likes: held back like the bridge's refusals.
    log::systemRepeated("grants: refused", "Refused " + decision.asked + ": " + decision.message);
    call.reject(decision.message);
    return false;
}

} // namespace platform::shell

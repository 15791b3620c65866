/*
 * Copies a page's text to the desktop's clipboard and reads it back, reading only after a grant
 * decision that weighs the caller's user activation. Copying resolves at once; pasting resolves
 * later, from the desktop's callback.
 */
#include "platform/services/interaction/ClipboardService.hpp"

#include "platform/services/Desktop.hpp"
#include "platform/services/PluginGrants.hpp"
#include "platform/shell/GrantAudit.hpp"

namespace platform::services {

const loopview::Plugin::ActionTable& ClipboardService::actions() const {
    static const ActionTable table = {
        action<ClipboardService>("copy", &ClipboardService::copy),
        action<ClipboardService>("paste", &ClipboardService::paste),
    };
    return table;
}

void ClipboardService::copy(const loopview::Call& call) {
    auto value = call.text(0, "The text");
    if (!value) return;
    // Counts bytes, not characters; exactly 16,777,216 still passes.
    if (value->size() > kMaxText) return call.reject("The text is longer than 16 MiB.");
    Desktop::current().copyText(*value);
    call.resolve();
}

void ClipboardService::paste(const loopview::Call& call) {
    // As browsers hold navigator.clipboard.readText(): a page reading the
    // clipboard as it loads could take what was copied a moment before.
    if (!shell::enforceGrant(grantsOf(*this).decidePaste(call.caller().userActivation), call)) return;
    // The callback may run after the service has gone, so it must not rely on `this`; the text is
    // then dropped.
    std::weak_ptr<loopview::Plugin> weak = weak_from_this();
    Desktop::current().pasteText([weak, call](std::optional<std::string> value) {
        if (auto self = weak.lock()) call.resolve(value.value_or(""));
    });
}

} // namespace platform::services

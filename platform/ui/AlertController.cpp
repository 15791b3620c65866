/*
 * Builds alerts and carries a choice through to its handler, which runs only after the dismissal
 * completes.
 */
#include "platform/ui/AlertController.hpp"

namespace platform::ui {

std::shared_ptr<AlertAction> AlertAction::actionWithTitle(std::string title, AlertActionStyle style, Handler handler) {
    return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
}

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle(std::optional<std::string> title,
                                                                           std::optional<std::string> message,
                                                                           AlertControllerStyle style) {
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
}

void AlertController::chooseAction(const std::shared_ptr<AlertAction>& action) {
    if (!action || isBeingDismissed() || answered_) return;
    // Set before the dismissal starts, so a second tap during the animation can't run another
    // handler.
    answered_ = true;
    // The lambda holds its own reference, keeping the action alive until then.
    dismissViewControllerAnimated(true, [action] { action->runHandler(); });
}

bool AlertController::chooseCancelAction() {
    for (const auto& action : actions_) {
        if (action->style() == AlertActionStyle::Cancel) {
            chooseAction(action);
            // True means a cancel action exists, even if chooseAction ignored the call.
            return true;
        }
    }
    return false;
}

} // namespace platform::ui

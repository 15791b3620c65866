// The main web view's answer to the end of its content process (a crash, an
// out-of-memory end): without it the window keeps the page's last picture
// and looks alive while nothing of the page runs.

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/shell/ShellViewController.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/web/WebView.hpp"

namespace platform::shell {

void ShellViewController::webContentProcessDidTerminate(web::WebView&, web::WebProcessTermination reason) {
    loadRequested_ = false;
    std::weak_ptr<ShellViewController> weak = std::static_pointer_cast<ShellViewController>(shared_from_this());
    if (recovery_.processEnded(ContentProcessRecovery::Clock::now()) == ContentProcessRecovery::Step::GiveUp) {
        log::system(log::format("The web content process ended %@ times within a minute; the page is not reloaded "
                                "again until the user asks.",
                                {std::to_string(ContentProcessRecovery::kLimit)}));
        showPageEndedCard(reason);
        return;
    }
    log::system("Reloading the page after its web content process ended.");
    // Later, from the loop: not from inside the engine's report.
    dispatch::MainQueue::shared().async([weak] {
        if (auto controller = weak.lock()) controller->reloadPage();
    });
}

// The launch view covers the dead page, and a card says what happened.
void ShellViewController::showPageEndedCard(web::WebProcessTermination reason) {
    showLaunchView();
    auto card = ui::AlertController::alertControllerWithTitle(
        ContentProcessRecovery::givenUpTitle(), ContentProcessRecovery::givenUpMessage(reason), ui::AlertControllerStyle::Alert);
    std::weak_ptr<ShellViewController> weak = std::static_pointer_cast<ShellViewController>(shared_from_this());
    card->addAction(ui::AlertAction::actionWithTitle("Reload", ui::AlertActionStyle::Default, [weak](ui::AlertAction&) {
        auto controller = weak.lock();
        if (!controller) return;
        log::output("Reloading the page (Reload button)");
        controller->reloadPage();
    }));
    pageEndedCard_ = card;
    topMostController()->presentViewController(card, true, {});
}

void ShellViewController::putAwayPageEndedCard() {
    auto card = pageEndedCard_.lock();
    if (!card) return;
    pageEndedCard_.reset();
    recovery_.reset();
    // Chosen by its button, it is on its way out already.
    if (card->presentingViewController()) card->dismissViewControllerAnimated(true, {});
}

} // namespace platform::shell

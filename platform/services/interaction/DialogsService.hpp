#pragma once

#include "platform/shell/Plugin.hpp"
#include "platform/services/interaction/DialogQueue.hpp"
#include "platform/ui/AlertController.hpp"

namespace platform::services {

// "Dialogs": the app's own modal card (as the web window's question), over
// whatever is on top.
//   alert(message, title = "Alert", button = "OK")            -> undefined once closed
//   confirm(message, title = "Confirm", buttons = ["OK", "Cancel"]) -> 1-based button index
//   prompt(message, title = "Prompt", buttons = ["OK", "Cancel"], text = "")
//                                                    -> {buttonIndex, text}
//   beep(times = 1)
// With two buttons or more the last one is the cancelling one (Escape).
// One card is shown at a time, Share's included; up to DialogQueue::kMaxWaiting
// more wait their turn, and calls beyond those are rejected at once.
class DialogsService : public loopview::Plugin {
public:
    static constexpr const char* className = "Dialogs";
    static constexpr const char* kTooMany = DialogQueue::kTooMany;
    const ActionTable& actions() const override;
    void alert(const loopview::Call& call);
    void confirm(const loopview::Call& call);
    void prompt(const loopview::Call& call);
    void beep(const loopview::Call& call);

private:
    void ask(const loopview::Call& call, const std::string& defaultTitle,
             std::vector<std::string> defaultButtons, bool withText, bool answerIndex);
};

// Shows `card` over `plugin`'s screen through the shared DialogQueue; false
// when too many wait (DialogQueue::kTooMany). A card's choice calls cardAnswered().
bool showCard(const loopview::Plugin& plugin, std::shared_ptr<ui::AlertController> card);
void cardAnswered();

} // namespace platform::services

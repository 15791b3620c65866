#pragma once

#include "platform/services/ServicePlugin.hpp"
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
class DialogsService : public ServicePlugin {
public:
    static constexpr const char* className = "Dialogs";
    static constexpr const char* kTooMany = DialogQueue::kTooMany;
    const ActionTable& actions() const override;
    void alert(const shell::InvokedUrlCommand& command);
    void confirm(const shell::InvokedUrlCommand& command);
    void prompt(const shell::InvokedUrlCommand& command);
    void beep(const shell::InvokedUrlCommand& command);

private:
    void ask(const shell::InvokedUrlCommand& command, const std::string& defaultTitle,
             std::vector<std::string> defaultButtons, bool withText, bool answerIndex);
};

// Shows `card` over `plugin`'s screen through the shared DialogQueue; false
// when too many wait (DialogQueue::kTooMany). A card's choice calls cardAnswered().
bool showCard(const shell::Plugin& plugin, std::shared_ptr<ui::AlertController> card);
void cardAnswered();

} // namespace platform::services

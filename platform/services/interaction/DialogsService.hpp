#pragma once

#include "platform/services/ServicePlugin.hpp"
#include "platform/services/interaction/DialogQueue.hpp"
#include "platform/ui/ViewController.hpp"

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

// "Clipboard": copy(text), paste -> text ("" when the clipboard holds none).
class ClipboardService : public ServicePlugin {
public:
    static constexpr const char* className = "Clipboard";
    static constexpr std::size_t kMaxText = std::size_t{16} << 20;
    const ActionTable& actions() const override;
    void copy(const shell::InvokedUrlCommand& command);
    void paste(const shell::InvokedUrlCommand& command);
};

// "Share": share({text, subject, url}) offers a card with "Copy" (text and
// URL to the clipboard) and "E-mail" (a mailto: link to the desktop's mail
// program); resolves {completed, method} ("copy", "email" or null). Its
// cards wait in the Dialogs' queue.
class ShareService : public ServicePlugin {
public:
    static constexpr const char* className = "Share";
    const ActionTable& actions() const override;
    void share(const shell::InvokedUrlCommand& command);
};

// "Browser": open(url, target = "_blank") shows an http(s) page in the
// in-app browser over the app (closed by its button or close; the document
// event "browserclose" says so), or with "_system" hands an http(s) or mailto
// link to the desktop's default browser or mail program.
class BrowserService : public ServicePlugin {
public:
    static constexpr const char* className = "Browser";
    static constexpr const char* kCloseEvent = "browserclose";
    const ActionTable& actions() const override;
    void open(const shell::InvokedUrlCommand& command);
    void close(const shell::InvokedUrlCommand& command);
    void browserClosed();

private:
    std::shared_ptr<ui::ViewController> browser_;
};

// The top-most controller presented over the shell (the shell itself when none).
std::shared_ptr<ui::ViewController> topController(const shell::Plugin& plugin);

} // namespace platform::services

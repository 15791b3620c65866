/*
 * Builds modal cards from a page's arguments, puts them in the shared DialogQueue and answers the
 * call from the button pressed. `confirm` and `prompt` both run through `ask` and differ in the
 * text field and the shape of the answer. While the service lives, a button's handler resolves its
 * call and then calls cardAnswered(), which brings up the next waiting card. ShareService uses
 * showCard and cardAnswered too, so its cards take turns with these.
 */
#include "platform/services/interaction/DialogsService.hpp"

#include "platform/services/Desktop.hpp"
#include "platform/services/interaction/Presenting.hpp"
#include "platform/ui/AlertController.hpp"

namespace platform::services {
namespace {

constexpr std::int64_t kMaxBeeps = 10;

} // namespace

const loopview::Plugin::ActionTable& DialogsService::actions() const {
    static const ActionTable table = {
        action<DialogsService>("alert", &DialogsService::alert),
        action<DialogsService>("confirm", &DialogsService::confirm),
        action<DialogsService>("prompt", &DialogsService::prompt),
        action<DialogsService>("beep", &DialogsService::beep),
    };
    return table;
}

void DialogsService::alert(const loopview::Call& call) {
    auto message = call.text(0, "The message");
    if (!message) return;
    auto title = call.text(1, "The title", std::string("Alert"));
    if (!title) return;
    auto button = call.text(2, "The button", std::string("OK"));
    if (!button) return;
    if (!shell::viewControllerOf(*this)) return call.reject("The app has no window to show a dialog in.");
    auto card = ui::AlertController::alertControllerWithTitle(*title, *message, ui::AlertControllerStyle::Alert);
    // The handler is kept with the card and may run after the service has gone, so it holds the
    // service weakly and its own copy of the call.
    std::weak_ptr<loopview::Plugin> weak = weak_from_this();
    card->addAction(ui::AlertAction::actionWithTitle(*button, ui::AlertActionStyle::Cancel, [weak, call](ui::AlertAction&) {
        if (auto self = weak.lock()) {
            call.resolve();
            cardAnswered();
        }
    }));
    // On failure the queue kept nothing, so the button can never answer and the call must be
    // rejected here.
    if (!showCard(*this, card)) call.reject(DialogQueue::kTooMany);
}

// The plug-in is looked up when the card's turn comes, which may be long after this call. If it
// has gone by then nothing presents the card, `shown_` expires, and DialogQueue::next() moves on
// to the one after.
bool showCard(const loopview::Plugin& plugin, std::shared_ptr<ui::AlertController> card) {
    std::weak_ptr<const loopview::Plugin> weak = plugin.weak_from_this();
    return DialogQueue::shared().add(std::move(card), [weak](const auto& shown) {
        if (auto self = weak.lock()) present(*self, shown);
    });
}

void cardAnswered() { DialogQueue::shared().next(); }

void DialogsService::confirm(const loopview::Call& call) {
    // The flags are `withText` and `answerIndex`: no text field, and the bare button index as the
    // answer. `prompt` passes the opposite of both.
    ask(call, "Confirm", {"OK", "Cancel"}, false, true);
}

void DialogsService::prompt(const loopview::Call& call) { ask(call, "Prompt", {"OK", "Cancel"}, true, false); }

void DialogsService::ask(const loopview::Call& call, const std::string& defaultTitle,
                         std::vector<std::string> defaultButtons, bool withText, bool answerIndex) {
    auto message = call.text(0, "The message");
    if (!message) return;
    auto title = call.text(1, "The title", defaultTitle);
    if (!title) return;
    auto buttons = call.texts(2, "The buttons", std::move(defaultButtons));
    if (!buttons) return;
    if (buttons->empty() || buttons->size() > 3) return call.reject("The buttons must be one to three labels.");
    std::optional<std::string> initial;
    // Read for a prompt only; for a confirm `initial` stays empty, and must not be dereferenced
    // without checking `withText`.
    if (withText && !(initial = call.text(3, "The default text", std::string()))) return;
    if (!shell::viewControllerOf(*this)) return call.reject("The app has no window to show a dialog in.");

    auto card = ui::AlertController::alertControllerWithTitle(*title, *message, ui::AlertControllerStyle::Alert);
    if (withText) card->addTextField(*initial);
    std::weak_ptr<loopview::Plugin> weak = weak_from_this();
    // Weak, because the card holds its actions and they hold this handler. A strong pointer would
    // be a cycle, and the queue could not notice a card that went unanswered.
    std::weak_ptr<ui::AlertController> weakCard = card;
    for (std::size_t i = 0; i < buttons->size(); ++i) {
        // With three labels, i = 2 gives 3 == 3, so the third cancels and answers 3. A single
        // label is an ordinary button that answers 1.
        const bool cancels = buttons->size() > 1 && i + 1 == buttons->size();
        const auto index = static_cast<std::int64_t>(i + 1);
        card->addAction(ui::AlertAction::actionWithTitle(
            (*buttons)[i], cancels ? ui::AlertActionStyle::Cancel : ui::AlertActionStyle::Default,
            [weak, weakCard, call, index, answerIndex](ui::AlertAction&) {
                auto self = weak.lock();
                if (!self) return;
                boost::json::value answer = index;
                if (!answerIndex) {
                    auto shown = weakCard.lock();
                    // The text is read at the moment of the press, so it holds what the user
                    // typed; without a card or field it is "".
                    answer = boost::json::object{{"buttonIndex", index},
                                                 {"text", shown && shown->textField() ? *shown->textField() : std::string()}};
                }
                call.resolve(std::move(answer));
                cardAnswered();
            }));
    }
    if (!showCard(*this, card)) call.reject(DialogQueue::kTooMany);
}

void DialogsService::beep(const loopview::Call& call) {
    auto times = call.integer(0, "The number of beeps", 1, kMaxBeeps, 1);
    if (!times) return;
    // The beeps are requested one after another with no pause added between them.
    for (std::int64_t i = 0; i < *times; ++i) Desktop::current().beep();
    call.resolve();
}

} // namespace platform::services

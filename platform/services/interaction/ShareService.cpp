/*
 * Turns an object from the page into a card that offers its text to the clipboard or to a mail
 * program, and resolves with the user's choice. The members are checked before a card is built,
 * and the card then waits its turn in the queue it shares with the Dialogs. For that queue to move
 * on, the handler of each button has to end in cardAnswered().
 */
#include "platform/services/interaction/ShareService.hpp"

#include "platform/glib/Ownership.hpp"
#include "platform/services/Desktop.hpp"
#include "platform/services/interaction/BrowserService.hpp"
#include "platform/services/interaction/DialogsService.hpp"
#include "platform/ui/AlertController.hpp"

#include <glib.h>

namespace platform::services {
namespace {

// Escapes reserved characters, so shared text cannot add fields to the mailto link: "a&attach=b"
// becomes "a%26attach%3Db". FALSE has non-ASCII bytes escaped too.
std::string uriEscaped(const std::string& text) {
    return glib::takeString(g_uri_escape_string(text.c_str(), nullptr, FALSE));
}

} // namespace

const loopview::Plugin::ActionTable& ShareService::actions() const {
    static const ActionTable table = {action<ShareService>("share", &ShareService::share)};
    return table;
}

void ShareService::share(const loopview::Call& call) {
    const auto* given = call.argument(0);
    if (!given || !given->is_object()) return call.reject("Share needs an object with text, subject or url.");
    std::string parts[3];
    const char* names[3] = {"text", "subject", "url"};
    for (int i = 0; i < 3; ++i) {
        const auto* member = given->get_object().if_contains(names[i]);
        // A missing or null member stays empty, the same as "" given; other values that are not
        // text are rejected.
        if (!member || member->is_null()) continue;
        if (!member->is_string()) return call.reject(std::string("The ") + names[i] + " must be text.");
        parts[i] = std::string(member->get_string());
    }
    // Bound by position, so this order must match that of `names`.
    const auto& [body, subject, url] = parts;
    if (body.empty() && subject.empty() && url.empty()) return call.reject("There is nothing to share.");
    // `false` refuses mailto here, though the card itself makes such a link below.
    if (!url.empty() && !linkAllowed(url, false)) return call.reject("The url must be an http or https address.");
    if (!shell::viewControllerOf(*this)) return call.reject("The app has no window to share from.");

    // Text and url are joined by one space; either alone stands without it. When only a subject
    // was given this is empty, and the card still opens.
    const std::string shared = body.empty() ? url : url.empty() ? body : body + " " + url;
    auto card = ui::AlertController::alertControllerWithTitle(subject.empty() ? "Share" : subject, shared,
                                                              ui::AlertControllerStyle::Alert);
    std::weak_ptr<loopview::Plugin> weak = weak_from_this();
    // cardAnswered() is outside the check on purpose of the shared queue: other services' cards
    // must move on even if this one has gone.
    auto answer = [weak, call](boost::json::value value) {
        if (auto self = weak.lock()) call.resolve(std::move(value));
        cardAnswered();
    };
    card->addAction(ui::AlertAction::actionWithTitle("Copy", ui::AlertActionStyle::Default, [answer, shared](ui::AlertAction&) {
        Desktop::current().copyText(shared);
        answer(boost::json::object{{"completed", true}, {"method", "copy"}});
    }));
    const std::string mailto = "mailto:?subject=" + uriEscaped(subject) + "&body=" + uriEscaped(shared);
    card->addAction(ui::AlertAction::actionWithTitle("E-mail", ui::AlertActionStyle::Default,
                                                     [weak, call, answer, mailto](ui::AlertAction&) {
        // A failed hand-over rejects the call instead of resolving it, so `answer` is not used and
        // the queue has to be moved on here.
        if (auto error = Desktop::current().openExternally(mailto)) {
            if (auto self = weak.lock()) call.reject(error->localizedDescription());
            cardAnswered();
            return;
        }
        // Completed means that the desktop took the link, not that a mail was sent.
        answer(boost::json::object{{"completed", true}, {"method", "email"}});
    }));
    card->addAction(ui::AlertAction::actionWithTitle("Cancel", ui::AlertActionStyle::Cancel, [answer](ui::AlertAction&) {
        // Cancelling is an ordinary answer, so it resolves and does not reject.
        answer(boost::json::object{{"completed", false}, {"method", nullptr}});
    }));
    if (!showCard(*this, card)) call.reject(DialogQueue::kTooMany);
}

} // namespace platform::services

#include "platform/services/interaction/ShareService.hpp"

#include "platform/services/Desktop.hpp"
#include "platform/services/interaction/BrowserService.hpp"
#include "platform/services/interaction/DialogsService.hpp"
#include "platform/ui/AlertController.hpp"

#include <glib.h>

namespace platform::services {
namespace {

std::string uriEscaped(const std::string& text) {
    char* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string result = escaped ? escaped : "";
    g_free(escaped);
    return result;
}

} // namespace

const shell::Plugin::ActionTable& ShareService::actions() const {
    static const ActionTable table = {action<ShareService>("share", &ShareService::share)};
    return table;
}

void ShareService::share(const shell::InvokedUrlCommand& command) {
    const auto* given = command.argumentAtIndex(0);
    if (!given || !given->is_object()) return reject(command, "Share needs an object with text, subject or url.");
    std::string parts[3];
    const char* names[3] = {"text", "subject", "url"};
    for (int i = 0; i < 3; ++i) {
        const auto* member = given->get_object().if_contains(names[i]);
        if (!member || member->is_null()) continue;
        if (!member->is_string()) return reject(command, std::string("The ") + names[i] + " must be text.");
        parts[i] = std::string(member->get_string());
    }
    const auto& [body, subject, url] = parts;
    if (body.empty() && subject.empty() && url.empty()) return reject(command, "There is nothing to share.");
    if (!url.empty() && !linkAllowed(url, false)) return reject(command, "The url must be an http or https address.");
    if (!viewController()) return reject(command, "The app has no window to share from.");

    const std::string shared = body.empty() ? url : url.empty() ? body : body + " " + url;
    auto card = ui::AlertController::alertControllerWithTitle(subject.empty() ? "Share" : subject, shared,
                                                              ui::AlertControllerStyle::Alert);
    std::weak_ptr<shell::Plugin> weak = weak_from_this();
    const auto callbackId = command.callbackId();
    auto answer = [weak, callbackId](boost::json::value value) {
        if (auto self = weak.lock())
            self->sendResult(shell::PluginResult::resultWithValue(shell::CommandStatus::OK, std::move(value)), callbackId);
        cardAnswered();
    };
    card->addAction(ui::AlertAction::actionWithTitle("Copy", ui::AlertActionStyle::Default, [answer, shared](ui::AlertAction&) {
        Desktop::current().copyText(shared);
        answer(boost::json::object{{"completed", true}, {"method", "copy"}});
    }));
    const std::string mailto = "mailto:?subject=" + uriEscaped(subject) + "&body=" + uriEscaped(shared);
    card->addAction(ui::AlertAction::actionWithTitle("E-mail", ui::AlertActionStyle::Default,
                                                     [weak, callbackId, answer, mailto](ui::AlertAction&) {
        if (auto error = Desktop::current().openExternally(mailto)) {
            if (auto self = weak.lock())
                self->sendResult(shell::PluginResult::resultWithStatus(shell::CommandStatus::Error,
                                                                       error->localizedDescription()),
                                 callbackId);
            cardAnswered();
            return;
        }
        answer(boost::json::object{{"completed", true}, {"method", "email"}});
    }));
    card->addAction(ui::AlertAction::actionWithTitle("Cancel", ui::AlertActionStyle::Cancel, [answer](ui::AlertAction&) {
        answer(boost::json::object{{"completed", false}, {"method", nullptr}});
    }));
    if (!showCard(*this, card)) reject(command, DialogQueue::kTooMany);
}

} // namespace platform::services

#include "platform/services/interaction/DialogsService.hpp"

#include "platform/services/Desktop.hpp"
#include "platform/services/interaction/InAppBrowser.hpp"
#include "platform/shell/ShellViewController.hpp"
#include "platform/ui/AlertController.hpp"

#include <glib.h>

#include <algorithm>

namespace platform::services {
namespace {

constexpr std::int64_t kMaxBeeps = 10;

std::string uriEscaped(const std::string& text) {
    char* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
    std::string result = escaped ? escaped : "";
    g_free(escaped);
    return result;
}

// http(s), or mailto when `mail` allows it; the rest (file:, javascript:,
// custom schemes that could start programs) is refused.
bool linkAllowed(const std::string& url, bool mail) {
    const auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    for (auto& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
    if (scheme == "mailto") return mail;
    return (scheme == "http" || scheme == "https") && url.compare(colon, 3, "://") == 0 && url.size() > colon + 3;
}

void present(const shell::Plugin& plugin, const std::shared_ptr<ui::ViewController>& controller) {
    if (auto top = topController(plugin)) top->presentViewController(controller, true, {});
}

} // namespace

std::shared_ptr<ui::ViewController> topController(const shell::Plugin& plugin) {
    std::shared_ptr<ui::ViewController> top = plugin.viewController();
    while (top && top->presentedViewController() && !top->presentedViewController()->isBeingDismissed())
        top = top->presentedViewController();
    return top;
}

// --- Dialogs ---------------------------------------------------------------

const shell::Plugin::ActionTable& DialogsService::actions() const {
    static const ActionTable table = {
        action<DialogsService>("alert", &DialogsService::alert),
        action<DialogsService>("confirm", &DialogsService::confirm),
        action<DialogsService>("prompt", &DialogsService::prompt),
        action<DialogsService>("beep", &DialogsService::beep),
    };
    return table;
}

void DialogsService::alert(const shell::InvokedUrlCommand& command) {
    auto message = text(command, 0, "The message");
    if (!message) return;
    auto title = text(command, 1, "The title", std::string("Alert"));
    if (!title) return;
    auto button = text(command, 2, "The button", std::string("OK"));
    if (!button) return;
    if (!viewController()) return reject(command, "The app has no window to show a dialog in.");
    auto card = ui::AlertController::alertControllerWithTitle(*title, *message, ui::AlertControllerStyle::Alert);
    std::weak_ptr<shell::Plugin> weak = weak_from_this();
    auto callbackId = command.callbackId();
    card->addAction(ui::AlertAction::actionWithTitle(*button, ui::AlertActionStyle::Cancel, [weak, callbackId](ui::AlertAction&) {
        if (auto self = weak.lock()) {
            self->sendResult(shell::PluginResult::resultWithValue(shell::CommandStatus::OK, nullptr), callbackId);
            cardAnswered();
        }
    }));
    if (!showCard(*this, card)) reject(command, DialogQueue::kTooMany);
}

bool showCard(const shell::Plugin& plugin, std::shared_ptr<ui::AlertController> card) {
    std::weak_ptr<const shell::Plugin> weak = plugin.weak_from_this();
    return DialogQueue::shared().add(std::move(card), [weak](const auto& shown) {
        if (auto self = weak.lock()) present(*self, shown);
    });
}

void cardAnswered() { DialogQueue::shared().next(); }

void DialogsService::confirm(const shell::InvokedUrlCommand& command) {
    ask(command, "Confirm", {"OK", "Cancel"}, false, true);
}

void DialogsService::prompt(const shell::InvokedUrlCommand& command) { ask(command, "Prompt", {"OK", "Cancel"}, true, false); }

void DialogsService::ask(const shell::InvokedUrlCommand& command, const std::string& defaultTitle,
                         std::vector<std::string> defaultButtons, bool withText, bool answerIndex) {
    auto message = text(command, 0, "The message");
    if (!message) return;
    auto title = text(command, 1, "The title", defaultTitle);
    if (!title) return;
    auto buttons = texts(command, 2, "The buttons", std::move(defaultButtons));
    if (!buttons) return;
    if (buttons->empty() || buttons->size() > 3) return reject(command, "The buttons must be one to three labels.");
    std::optional<std::string> initial;
    if (withText && !(initial = text(command, 3, "The default text", std::string()))) return;
    if (!viewController()) return reject(command, "The app has no window to show a dialog in.");

    auto card = ui::AlertController::alertControllerWithTitle(*title, *message, ui::AlertControllerStyle::Alert);
    if (withText) card->addTextField(*initial);
    std::weak_ptr<shell::Plugin> weak = weak_from_this();
    std::weak_ptr<ui::AlertController> weakCard = card;
    const auto callbackId = command.callbackId();
    for (std::size_t i = 0; i < buttons->size(); ++i) {
        const bool cancels = buttons->size() > 1 && i + 1 == buttons->size();
        const auto index = static_cast<std::int64_t>(i + 1);
        card->addAction(ui::AlertAction::actionWithTitle(
            (*buttons)[i], cancels ? ui::AlertActionStyle::Cancel : ui::AlertActionStyle::Default,
            [weak, weakCard, callbackId, index, answerIndex](ui::AlertAction&) {
                auto self = weak.lock();
                if (!self) return;
                boost::json::value answer = index;
                if (!answerIndex) {
                    auto shown = weakCard.lock();
                    answer = boost::json::object{{"buttonIndex", index},
                                                 {"text", shown && shown->textField() ? *shown->textField() : std::string()}};
                }
                self->sendResult(shell::PluginResult::resultWithValue(shell::CommandStatus::OK, std::move(answer)), callbackId);
                cardAnswered();
            }));
    }
    if (!showCard(*this, card)) reject(command, DialogQueue::kTooMany);
}

void DialogsService::beep(const shell::InvokedUrlCommand& command) {
    auto times = integer(command, 0, "The number of beeps", 1, kMaxBeeps, 1);
    if (!times) return;
    for (std::int64_t i = 0; i < *times; ++i) Desktop::current().beep();
    resolve(command);
}

// --- Clipboard -------------------------------------------------------------

const shell::Plugin::ActionTable& ClipboardService::actions() const {
    static const ActionTable table = {
        action<ClipboardService>("copy", &ClipboardService::copy),
        action<ClipboardService>("paste", &ClipboardService::paste),
    };
    return table;
}

void ClipboardService::copy(const shell::InvokedUrlCommand& command) {
    auto value = text(command, 0, "The text");
    if (!value) return;
    if (value->size() > kMaxText) return reject(command, "The text is longer than 16 MiB.");
    Desktop::current().copyText(*value);
    resolve(command);
}

void ClipboardService::paste(const shell::InvokedUrlCommand& command) {
    std::weak_ptr<shell::Plugin> weak = weak_from_this();
    const auto callbackId = command.callbackId();
    Desktop::current().pasteText([weak, callbackId](std::optional<std::string> value) {
        if (auto self = weak.lock())
            self->sendResult(shell::PluginResult::resultWithValue(shell::CommandStatus::OK, boost::json::value(value.value_or(""))), callbackId);
    });
}

// --- Share -----------------------------------------------------------------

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

// --- Browser ---------------------------------------------------------------

namespace {
// C0 controls, DEL and C1 controls (in UTF-8): a handler may take a line
// break as the end of its argument, or a desktop file's field code split on it.
bool holdsControlCharacters(const std::string& url) {
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7f) return true;
        if (c == 0xc2 && i + 1 < url.size() && static_cast<unsigned char>(url[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(url[i + 1]) <= 0x9f)
            return true;
    }
    return false;
}

// A mailto link whose query names attach or attachment (in any case,
// percent-encoded or not): mail programs would attach that local file.
bool mailtoAttaches(const std::string& url) {
    auto attaches = [](const std::string& text) {
        const auto query = text.find('?');
        if (query == std::string::npos) return false;
        std::size_t at = query + 1;
        while (at <= text.size()) {
            const auto end = std::min(text.find_first_of("&;", at), text.size());
            std::string name = text.substr(at, std::min(text.find('=', at), end) - at);
            if (char* plain = g_uri_unescape_string(name.c_str(), nullptr)) {
                name = plain;
                g_free(plain);
            }
            for (auto& c : name) c = static_cast<char>(g_ascii_tolower(c));
            while (!name.empty() && g_ascii_isspace(name.back())) name.pop_back();
            while (!name.empty() && g_ascii_isspace(name.front())) name.erase(0, 1);
            if (name == "attach" || name == "attachment") return true;
            at = end + 1;
        }
        return false;
    };
    if (attaches(url)) return true;
    // Some handlers decode the whole link first: judge that form too.
    char* decoded = g_uri_unescape_string(url.c_str(), nullptr);
    const bool found = decoded && attaches(decoded);
    g_free(decoded);
    return found;
}

bool isMailto(const std::string& url) { return g_ascii_strncasecmp(url.c_str(), "mailto:", 7) == 0; }
} // namespace

const shell::Plugin::ActionTable& BrowserService::actions() const {
    static const ActionTable table = {
        action<BrowserService>("open", &BrowserService::open),
        action<BrowserService>("close", &BrowserService::close),
    };
    return table;
}

void BrowserService::open(const shell::InvokedUrlCommand& command) {
    auto url = text(command, 0, "The url");
    if (!url) return;
    auto target = text(command, 1, "The target", std::string("_blank"));
    if (!target) return;
    if (holdsControlCharacters(*url)) return reject(command, "The url must not hold control characters.");
    if (*target == "_system") {
        if (!linkAllowed(*url, true)) return reject(command, "Only http, https and mailto links open outside the app.");
        if (isMailto(*url) && mailtoAttaches(*url))
            return reject(command, "A mailto link may not attach files (attach or attachment).");
        if (auto error = Desktop::current().openExternally(*url)) return reject(command, error->localizedDescription());
        return resolve(command);
    }
    if (*target != "_blank") return reject(command, "The target must be \"_blank\" or \"_system\".");
    if (!linkAllowed(*url, false)) return reject(command, "The in-app browser shows http and https pages only.");
    if (browser_) return reject(command, "The in-app browser is already open.");
    if (!viewController()) return reject(command, "The app has no window to show the browser in.");
    auto browser = std::make_shared<InAppBrowser>(*url);
    browser->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    std::weak_ptr<BrowserService> weak = std::static_pointer_cast<BrowserService>(shared_from_this());
    browser->onClose = [weak] {
        if (auto self = weak.lock()) self->browserClosed();
    };
    browser_ = browser;
    present(*this, browser);
    resolve(command);
}

void BrowserService::close(const shell::InvokedUrlCommand& command) {
    if (browser_) {
        browser_->dismissViewControllerAnimated(true, {});
        browserClosed();
    }
    resolve(command);
}

void BrowserService::browserClosed() {
    if (!browser_) return;
    browser_.reset();
    fireDocumentEvent(kCloseEvent, boost::json::object{});
}

} // namespace platform::services

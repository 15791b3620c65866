/*
 * Shows web pages in a modal in-app browser, or hands links to the desktop's own programs, once
 * the url has been checked. `open` stops at the first check that fails, so nothing is shown or
 * handed over before the url, the target and, for the desktop, the grant have passed. `browser_`
 * is the shared state: while set it refuses a second browser, and browserClosed() clears it and
 * fires the event, whether the user or the page did the closing.
 */
#include "platform/services/interaction/BrowserService.hpp"

#include "platform/glib/Ownership.hpp"
#include "platform/services/Desktop.hpp"
#include "platform/services/PluginGrants.hpp"
#include "platform/services/interaction/InAppBrowser.hpp"
#include "platform/services/interaction/Presenting.hpp"
#include "platform/shell/GrantAudit.hpp"

#include <glib.h>

#include <algorithm>

namespace platform::services {

bool linkAllowed(const std::string& url, bool mail) {
    const auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    for (auto& c : scheme) c = static_cast<char>(g_ascii_tolower(c));
    if (scheme == "mailto") return mail;
    return (scheme == "http" || scheme == "https") && url.compare(colon, 3, "://") == 0 && url.size() > colon + 3;
}

namespace {
// C0 controls, DEL and C1 controls (in UTF-8): a handler may take a line
// break as the end of its argument, or a desktop file's field code split on it.
bool holdsControlCharacters(const std::string& url) {
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c < 0x20 || c == 0x7f) return true;
        // U+0080 to U+009F are the byte pairs C2 80 to C2 9F, so the lead byte alone is not
        // enough: C2 A0, a no-break space, passes.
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
            // At the last parameter find_first_of gives npos, which min turns into the text's
            // size, so the next `at` is past it and ends the loop. The same clamp keeps a name
            // inside its own parameter: in "?x&attach=f" the first '=' belongs to the second one,
            // and the first name is just "x".
            const auto end = std::min(text.find_first_of("&;", at), text.size());
            std::string name = text.substr(at, std::min(text.find('=', at), end) - at);
            // A malformed escape gives null, and the name is then judged as written.
            if (const glib::String plain{g_uri_unescape_string(name.c_str(), nullptr)}) name = plain.get();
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
    const glib::String decoded{g_uri_unescape_string(url.c_str(), nullptr)};
    // In "mailto:a%3Fattach=f" the '?' appears only after decoding, so this second pass is the one
    // that finds the query.
    return decoded && attaches(decoded.get());
}

// Ignores case as linkAllowed does; otherwise "MAILTO:" would pass there and skip the attachment
// check.
bool isMailto(const std::string& url) { return g_ascii_strncasecmp(url.c_str(), "mailto:", 7) == 0; }
} // namespace

const loopview::Plugin::ActionTable& BrowserService::actions() const {
    static const ActionTable table = {
        action<BrowserService>("open", &BrowserService::open),
        action<BrowserService>("close", &BrowserService::close),
    };
    return table;
}

void BrowserService::open(const loopview::Call& call) {
    auto url = call.text(0, "The url");
    if (!url) return;
    auto target = call.text(1, "The target", std::string("_blank"));
    if (!target) return;
    // Comes before the target is looked at, so it covers both ways of opening.
    if (holdsControlCharacters(*url)) return call.reject("The url must not hold control characters.");
    if (*target == "_system") {
        if (!linkAllowed(*url, true)) return call.reject("Only http, https and mailto links open outside the app.");
        if (!shell::enforceGrant(grantsOf(*this).decideSystemOpen(*url), call)) return;
        if (isMailto(*url) && mailtoAttaches(*url))
            return call.reject("A mailto link may not attach files (attach or attachment).");
        if (auto error = Desktop::current().openExternally(*url)) return call.reject(error->localizedDescription());
        return call.resolve();
    }
    if (*target != "_blank") return call.reject("The target must be \"_blank\" or \"_system\".");
    if (!linkAllowed(*url, false)) return call.reject("The in-app browser shows http and https pages only.");
    if (browser_) return call.reject("The in-app browser is already open.");
    if (!shell::viewControllerOf(*this)) return call.reject("The app has no window to show the browser in.");
    auto browser = std::make_shared<InAppBrowser>(*url);
    browser->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    // Weak, because the service holds the browser and the browser holds onClose: a strong pointer
    // here would be a cycle keeping both alive.
    std::weak_ptr<BrowserService> weak = std::static_pointer_cast<BrowserService>(shared_from_this());
    browser->onClose = [weak] {
        if (auto self = weak.lock()) self->browserClosed();
    };
    browser_ = browser;
    present(*this, browser);
    // Resolves once the browser has been presented, not when it closes; the event tells of that.
    call.resolve();
}

void BrowserService::close(const loopview::Call& call) {
    if (browser_) {
        // This path does not go through closeTapped(), so onClose is not run by it and
        // browserClosed() has to be called here. It runs at once, without waiting for the
        // animation.
        browser_->dismissViewControllerAnimated(true, {});
        browserClosed();
    }
    call.resolve();
}

void BrowserService::browserClosed() {
    // close() during a tapped dismissal brings a second call here from onClose; finding `browser_`
    // empty, it fires nothing.
    if (!browser_) return;
    // Cleared before the event, so a browser opened in answer to it is not refused as already
    // open.
    browser_.reset();
    fireDocumentEvent(kCloseEvent, boost::json::object{});
}

} // namespace platform::services

/*
 * Decides whether a main-frame document may be shown, from its address and the launch token in its
 * response headers. Subresources, subframes and responses without an address are left to the
 * caller's normal handling.
 */
#include "platform/gtk/OwnServerCheck.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/http/LaunchToken.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace platform::gtk {

gboolean refuseForeignMainDocument(WebKitPolicyDecision* decision) {
    auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(responseDecision)) return FALSE;
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
    const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
    if (!uri) return FALSE;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    const char* token = headers ? soup_message_headers_get_one(headers, http::kLaunchTokenHeader) : nullptr;
    // A missing header goes in as nullopt, so the check can tell it from a token that is present
    // but empty.
    if (http::mayShowMainDocument(uri, token ? std::optional<std::string_view>(token) : std::nullopt)) return FALSE;
    // A page can ask for such pages in a loop: held back after the first few.
    log::systemRepeated("not the app's server",
                        log::format("Refused the page at %@: it was not served by this app's server.",
                                    {std::string_view(uri)}));
    // The decision is settled here, so TRUE reports it as handled; every FALSE path leaves it
    // untouched.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

} // namespace platform::gtk

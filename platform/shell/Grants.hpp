#pragma once

#include "platform/shell/UrlPattern.hpp"

#include <boost/json/value.hpp>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

// One entry of "allow" or "deny": "Service.action" or "Service.*".
struct GrantPattern {
    std::string service;
    std::string action;  // "*": every action of the service

    static std::optional<GrantPattern> parse(std::string_view text);
    bool matches(std::string_view service, std::string_view action) const;
    std::string text() const { return service + "." + action; }
};

// One decision of the grants: what was asked, whether it is granted and by
// which rule. The --dev audit prints it; a refusal's message is what the
// page's call is rejected with.
struct GrantDecision {
    bool allowed = true;
    std::string asked;  // "Files.write", "Files.writeText on the base \"documents\"", ...
    std::string rule;   // "allow Files.*", "deny Files.remove", "no allow entry", ...
    // For a refusal: "Not allowed: config.json's permissions do not grant <asked>."
    std::string message;
};

// Which way a FileTransfer call moves a file.
enum class TransferDirection { Download, Upload };

// What config.json's "permissions" member grants the pages of the main web
// view:
//   "permissions": {
//     "allow": ["Files.*", "Clipboard.copy"],   which actions may be called
//     "deny":  ["Files.remove"],                 refused even when allowed
//     "scopes": {
//       "Files":        { "bases": ["data", "cache"], "readOnly": ["cache"] },
//       "FileTransfer": { "download": ["https://example.com/*"], "upload": [] },
//       "Browser":      { "systemSchemes": ["https"] },
//       "Clipboard":    { "pasteWithoutGesture": false }
//     },
//     "engine": { ... }                           the web engine's own requests (not read here)
//   }
// Each part left out keeps what the app did before it: every mapped action,
// every base writable, transfers to any address, "_system" for http, https
// and mailto. The one exception is Clipboard.paste, which answers only within
// a user gesture's activation unless pasteWithoutGesture is true: a page
// should not read the clipboard when it loads.
//
// A part of the wrong shape is read as its narrowest (a list as empty, a
// flag as false, an unreadable "deny" as denying every call, a member that
// is no object as granting nothing) and named in `problems`, the line the
// configuration writes about it.
struct Grants {
    // Whether config.json has the member (only the audit's rule text differs).
    bool present = false;
    // Absent: every action of every mapped service.
    std::optional<std::vector<GrantPattern>> allow;
    std::vector<GrantPattern> deny;
    bool denyEverything = false;

    // Files (and every service that reads or writes the base folders).
    std::optional<std::vector<std::string>> bases;  // absent: all of them
    std::vector<std::string> readOnlyBases;
    bool everyBaseReadOnly = false;
    // FileTransfer; absent: any address.
    std::optional<std::vector<UrlPattern>> downloads;
    std::optional<std::vector<UrlPattern>> uploads;
    // Browser.open with "_system"; absent: http, https and mailto.
    std::optional<std::vector<std::string>> systemSchemes;
    // Clipboard.paste outside a user gesture.
    bool pasteWithoutGesture = false;

    // The member's value. `problems` gets one text per part of the wrong
    // shape, saying how it was read.
    static Grants parse(const boost::json::value& member, std::vector<std::string>& problems);

    // The allow entries whose service `plugins` (service -> class) does not map.
    std::vector<std::string> unmappedServices(const std::map<std::string, std::string>& plugins) const;

    // Whether the page may call `action` of `service` at all: allowed when an
    // allow entry matches (or there is no allow list) and no deny entry does.
    GrantDecision decideCall(const std::string& service, const std::string& action) const;
    // Whether `action` of `service` may use the base folder `base`, for
    // writing or only for reading.
    GrantDecision decideBase(const std::string& service, const std::string& action, const std::string& base,
                             bool writes) const;
    // Whether a transfer may go to `url`.
    GrantDecision decideTransfer(TransferDirection direction, const std::string& url) const;
    // Whether Browser.open may hand `url` to the desktop ("_system").
    GrantDecision decideSystemOpen(const std::string& url) const;
    // Whether Clipboard.paste may answer, the calling document having (or not)
    // the transient activation of a user gesture when it called.
    GrantDecision decidePaste(bool userActivation) const;
};

// The base folder names "bases" and "readOnly" may hold (the file store's keys).
const std::vector<std::string>& grantBaseNames();

} // namespace platform::shell

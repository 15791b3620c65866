/*
 * Turns the "permissions" value of config.json into Grants and answers whether a call, base
 * folder, transfer, outside link or paste is allowed. Parsing gives a Grants even for malformed
 * input, reports what it could not read as problems, and leans towards granting less. The lists
 * for allow, bases, transfers and schemes are optional: unset means no restriction, while set but
 * empty grants nothing, so the readers must keep the two apart. Each decision carries what was
 * asked and the rule that settled it, for the audit, and a refusal also carries a message for the
 * page.
 */
#include "platform/shell/Grants.hpp"

#include <boost/json/serialize.hpp>

#include <algorithm>
#include <cctype>

namespace platform::shell {
namespace {

const std::vector<std::string> kSystemSchemes = {"http", "https", "mailto"};

std::string lowercased(std::string text) {
    // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes;
    // hence the unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

GrantDecision allowed(std::string asked, std::string rule) { return {true, std::move(asked), std::move(rule), {}}; }

// A refusal: `what` is the grant that is missing, `where` the part of the
// member that would give it.
GrantDecision refused(std::string asked, std::string rule, const std::string& what, const std::string& where) {
    // With `what` Files.remove and `where` "deny" holds "Files.*", the text ends: do not grant
    // Files.remove ("deny" holds "Files.*").
    std::string message = "Not allowed: config.json's permissions do not grant " + what;
    if (!where.empty()) message += " (" + where + ")";
    return {false, std::move(asked), std::move(rule), message + "."};
}

// Reads the pieces of one "permissions" value, noting each part of the wrong
// shape with how it was read.
class Reader {
public:
    // Only a reference is kept, so the list of problems must outlive the reader.
    explicit Reader(std::vector<std::string>& problems) : problems_(problems) {}

    void problem(const std::string& text) { problems_.push_back(text); }

    // A list of texts; nullopt (and a problem) when it is something else.
    std::optional<std::vector<std::string>> texts(const boost::json::value& value, const std::string& name,
                                                  const char* reading) {
        const auto* array = value.if_array();
        if (!array) {
            problem(name + " is not a list of texts: " + reading);
            return std::nullopt;
        }
        std::vector<std::string> list;
        // One bad entry doesn't spoil the list: ["data", 5] gives ["data"] and a problem naming
        // index 1. An empty result is thus different from nullopt, which means the value was no
        // list at all.
        for (std::size_t i = 0; i < array->size(); ++i) {
            const auto& entry = (*array)[i];
            if (entry.is_string()) list.emplace_back(entry.get_string());
            else problem(name + "[" + std::to_string(i) + "] " + boost::json::serialize(entry) + " is not a text: ignored");
        }
        return list;
    }

    // Unknown members are only reported, so a misspelt one has no effect on the grants beyond its
    // line in the problems.
    void unknownMembers(const boost::json::object& object, const std::string& name,
                        std::initializer_list<std::string_view> known) {
        for (const auto& member : object) {
            const std::string_view key = member.key();
            if (std::find(known.begin(), known.end(), key) == known.end())
                problem(name + "." + std::string(key) + " is not a member it has: ignored");
        }
    }

private:
    std::vector<std::string>& problems_;
};

// Names match exactly, case included. If none is known the result is empty, which for "bases"
// means that no folder is granted.
std::vector<std::string> knownBases(Reader& reader, std::vector<std::string> names, const std::string& where) {
    std::vector<std::string> kept;
    for (auto& name : names) {
        if (contains(grantBaseNames(), name)) kept.push_back(std::move(name));
        else reader.problem(where + " names no base folder " + quoted(name) + ": ignored");
    }
    return kept;
}

void readFiles(Reader& reader, const boost::json::object& scope, Grants& grants) {
    reader.unknownMembers(scope, "scopes.Files", {"bases", "readOnly"});
    if (const auto* bases = scope.if_contains("bases")) {
        auto names = reader.texts(*bases, "scopes.Files.bases", "no base folder is granted");
        // Assigned even when the value was no list: the empty list then refuses every base, where
        // leaving it unset would open them all.
        grants.bases = knownBases(reader, names.value_or(std::vector<std::string>{}), "scopes.Files.bases");
    }
    if (const auto* readOnly = scope.if_contains("readOnly")) {
        auto names = reader.texts(*readOnly, "scopes.Files.readOnly", "every base folder is read-only");
        // An unreadable list could have named any folder, so all of them become read-only. Leaving
        // the list empty instead would make them all writable.
        if (names) grants.readOnlyBases = knownBases(reader, std::move(*names), "scopes.Files.readOnly");
        else grants.everyBaseReadOnly = true;
    }
}

// An unreadable value gives an empty list, not an absent one, so the caller's optional ends up set
// and no address is granted.
std::vector<UrlPattern> patterns(Reader& reader, const boost::json::value& value, const std::string& name) {
    std::vector<UrlPattern> list;
    auto texts = reader.texts(value, name, "no address is granted");
    for (const auto& text : texts.value_or(std::vector<std::string>{})) {
        auto pattern = UrlPattern::parse(text);
        if (pattern) list.push_back(std::move(*pattern));
        else reader.problem(name + ": " + pattern.error().localizedDescription() + ": ignored");
    }
    return list;
}

void readTransfers(Reader& reader, const boost::json::object& scope, Grants& grants) {
    reader.unknownMembers(scope, "scopes.FileTransfer", {"download", "upload"});
    if (const auto* list = scope.if_contains("download"))
        grants.downloads = patterns(reader, *list, "scopes.FileTransfer.download");
    if (const auto* list = scope.if_contains("upload"))
        grants.uploads = patterns(reader, *list, "scopes.FileTransfer.upload");
}

void readBrowser(Reader& reader, const boost::json::object& scope, Grants& grants) {
    reader.unknownMembers(scope, "scopes.Browser", {"systemSchemes"});
    const auto* list = scope.if_contains("systemSchemes");
    if (!list) return;
    auto names = reader.texts(*list, "scopes.Browser.systemSchemes", "no link opens outside the app");
    // Set before the loop, so that an unreadable list, or one whose names are all ignored, leaves
    // an empty list that refuses outside links.
    grants.systemSchemes.emplace();
    for (const auto& name : names.value_or(std::vector<std::string>{})) {
        // Never more than "_system" opens at all: other schemes can start programs.
        const auto scheme = lowercased(name);
        // Stored in lower case, as decideSystemOpen lowercases the link's scheme too: "HTTPS" here
        // matches an https link.
        if (contains(kSystemSchemes, scheme)) grants.systemSchemes->push_back(scheme);
        else reader.problem("scopes.Browser.systemSchemes: " + quoted(name) + " is not http, https or mailto: ignored");
    }
}

void readClipboard(Reader& reader, const boost::json::object& scope, Grants& grants) {
    reader.unknownMembers(scope, "scopes.Clipboard", {"pasteWithoutGesture"});
    const auto* flag = scope.if_contains("pasteWithoutGesture");
    if (!flag) return;
    if (flag->is_bool()) grants.pasteWithoutGesture = flag->get_bool();
    else reader.problem("scopes.Clipboard.pasteWithoutGesture is not true or false: read as false");
}

void readScopes(Reader& reader, const boost::json::value& value, Grants& grants) {
    const auto* scopes = value.if_object();
    if (!scopes) {
        reader.problem("scopes is not an object: no base folder, address or outside link is granted");
        // Each optional list is set to empty, since an unset one would lift the restriction the
        // configuration tried to state.
        grants.bases.emplace();
        grants.downloads.emplace();
        grants.uploads.emplace();
        grants.systemSchemes.emplace();
        return;
    }
    using ScopeReader = void (*)(Reader&, const boost::json::object&, Grants&);
    // A scope added here also needs its name in the unknownMembers call below, and its lists in
    // the branch for a value that is not an object.
    const std::pair<const char*, ScopeReader> readers[] = {
        {"Files", readFiles}, {"FileTransfer", readTransfers}, {"Browser", readBrowser}, {"Clipboard", readClipboard}};
    for (const auto& [name, read] : readers) {
        const auto* scope = scopes->if_contains(name);
        if (!scope) continue;
        if (const auto* object = scope->if_object()) {
            read(reader, *object, grants);
            continue;
        }
        reader.problem(std::string("scopes.") + name + " is not an object: it grants nothing");
        // Clipboard has no list to close, so for it the problem is merely reported. `name` is a C
        // string, so it is wrapped to compare text rather than pointers.
        if (std::string_view(name) == "Files") grants.bases.emplace();
        if (std::string_view(name) == "FileTransfer") {
            grants.downloads.emplace();
            grants.uploads.emplace();
        }
        if (std::string_view(name) == "Browser") grants.systemSchemes.emplace();
    }
    reader.unknownMembers(*scopes, "scopes", {"Files", "FileTransfer", "Browser", "Clipboard"});
}

} // namespace

const std::vector<std::string>& grantBaseNames() {
    // The file store's base keys and the user's picked items (services/files).
    static const std::vector<std::string> names = {"data", "documents", "cache", "temporary", "picked"};
    return names;
}

// Splits at the first dot: "Files.*" gives service Files and action *. Refused are "Files" (no
// dot), ".x" and "Files." (an empty half), "*.*" (a star in the service), "a.b.c" (a second dot)
// and "Files.read*" (a star that is not the whole action).
std::optional<GrantPattern> GrantPattern::parse(std::string_view text) {
    const auto dot = text.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size()) return std::nullopt;
    GrantPattern pattern{std::string(text.substr(0, dot)), std::string(text.substr(dot + 1))};
    if (pattern.service.find('*') != std::string::npos || pattern.action.find('.') != std::string::npos) return std::nullopt;
    if (pattern.action != "*" && pattern.action.find('*') != std::string::npos) return std::nullopt;
    return pattern;
}

// Service and action are compared exactly, case included; a star stands for any action of that one
// service.
bool GrantPattern::matches(std::string_view calledService, std::string_view calledAction) const {
    return service == calledService && (action == "*" || action == calledAction);
}

Grants Grants::parse(const boost::json::value& member, std::vector<std::string>& problems) {
    Grants grants;
    // Records that the member exists at all. In decideCall it changes only the wording of the
    // rule, not the outcome.
    grants.present = true;
    Reader reader(problems);
    const auto* object = member.if_object();
    if (!object) {
        reader.problem("it is not an object: nothing is granted");
        grants.allow.emplace();
        grants.bases.emplace();
        grants.downloads.emplace();
        grants.uploads.emplace();
        grants.systemSchemes.emplace();
        return grants;
    }
    reader.unknownMembers(*object, "permissions", {"allow", "deny", "scopes", "engine"});
    if (const auto* allow = object->if_contains("allow")) {
        // Set before the entries are read, so an unreadable or wholly ignored allow list refuses
        // calls instead of counting as no list.
        grants.allow.emplace();
        auto entries = reader.texts(*allow, "allow", "no action is granted");
        for (const auto& entry : entries.value_or(std::vector<std::string>{})) {
            if (auto pattern = GrantPattern::parse(entry)) grants.allow->push_back(std::move(*pattern));
            else reader.problem("allow: " + quoted(entry) + " is not \"Service.action\" or \"Service.*\": ignored");
        }
    }
    if (const auto* deny = object->if_contains("deny")) {
        // What a deny entry that cannot be read meant to refuse is unknown,
        // so it refuses everything until it is mended.
        const auto* array = deny->if_array();
        if (!array) {
            grants.denyEverything = true;
            reader.problem("deny is not a list of texts: every call is refused");
        }
        // A null `array` skips the loop, as that case is dealt with above. Readable entries are
        // still collected after a bad one, so that every bad entry is reported in one run.
        for (std::size_t i = 0; array && i < array->size(); ++i) {
            const auto& entry = (*array)[i];
            auto pattern = entry.is_string() ? GrantPattern::parse(entry.get_string()) : std::nullopt;
            if (pattern) {
                grants.deny.push_back(std::move(*pattern));
                continue;
            }
            grants.denyEverything = true;
            reader.problem("deny[" + std::to_string(i) + "] " + boost::json::serialize(entry) +
                           " is not \"Service.action\" or \"Service.*\": every call is refused");
        }
    }
    if (const auto* scopes = object->if_contains("scopes")) readScopes(reader, *scopes, grants);
    return grants;
}

// Gives the allow entries, as written, whose service is no key of `plugins`, such as a misspelt
// name. Without an allow list there is nothing to check, and deny entries are not looked at.
std::vector<std::string> Grants::unmappedServices(const std::map<std::string, std::string>& plugins) const {
    std::vector<std::string> names;
    if (!allow) return names;
    for (const auto& entry : *allow)
        if (!plugins.count(entry.service)) names.push_back(entry.text());
    return names;
}

// Deny is looked at before allow, so it wins: with allow "Files.*" and deny "Files.remove",
// Files.remove is refused and Files.readText allowed. The allow list settles only what no deny
// entry matched.
GrantDecision Grants::decideCall(const std::string& service, const std::string& action) const {
    const std::string asked = service + "." + action;
    if (denyEverything) return refused(asked, "deny unreadable", asked, "its \"deny\" could not be read");
    for (const auto& entry : deny)
        if (entry.matches(service, action))
            return refused(asked, "deny " + quoted(entry.text()), asked, "\"deny\" holds " + quoted(entry.text()));
    if (!allow) return allowed(asked, present ? "no allow list" : "no permissions member");
    for (const auto& entry : *allow)
        if (entry.matches(service, action)) return allowed(asked, "allow " + quoted(entry.text()));
    return refused(asked, "no allow entry", asked, "");
}

GrantDecision Grants::decideBase(const std::string& service, const std::string& action, const std::string& base,
                                 bool writes) const {
    const std::string asked = service + "." + action + (writes ? " writing to" : " reading") + " the base " + quoted(base);
    // Being granted comes before being writable. With bases ["data"] and readOnly ["data"],
    // reading data is allowed, writing to it is refused, and documents is refused for both.
    // Without a bases list any base may be read.
    if (bases && !contains(*bases, base))
        return refused(asked, "not in scopes.Files.bases", "the base folder " + quoted(base), "scopes.Files.bases");
    if (writes && (everyBaseReadOnly || contains(readOnlyBases, base)))
        return refused(asked, "scopes.Files.readOnly", "writing to the base folder " + quoted(base),
                       "it is read-only by scopes.Files.readOnly");
    return allowed(asked, bases ? "scopes.Files.bases" : "no scopes.Files.bases");
}

GrantDecision Grants::decideTransfer(TransferDirection direction, const std::string& url) const {
    const bool download = direction == TransferDirection::Download;
    const std::string where = download ? "scopes.FileTransfer.download" : "scopes.FileTransfer.upload";
    const auto& list = download ? downloads : uploads;
    const auto parsed = Url::urlWithString(url);
    // The audit names the origin: one line per server, not per file.
    const auto origin = parsed ? parsed->origin() : std::nullopt;
    // A URL without an origin, or one that does not parse, is named in full instead.
    const std::string asked = std::string(download ? "FileTransfer.download from " : "FileTransfer.upload to ") +
                              origin.value_or(url);
    if (!list) return allowed(asked, "no " + where);
    // A URL that does not parse matches no pattern, so it is refused whenever a list is set. The
    // refusal then names the full URL, while the audit line keeps to the origin.
    for (const auto& pattern : *list)
        if (parsed && pattern.matches(*parsed)) return allowed(asked, where + " " + quoted(pattern.text()));
    return refused(asked, "not in " + where, std::string(download ? "a download from " : "an upload to ") + url, where);
}

GrantDecision Grants::decideSystemOpen(const std::string& url) const {
    const auto parsed = Url::urlWithString(url);
    // Empty when the link does not parse or has no scheme. Such a link is refused once a list is
    // set, and the messages then say "a link" or "this link" instead of quoting nothing.
    const std::string scheme = parsed && parsed->scheme() ? lowercased(*parsed->scheme()) : std::string();
    const std::string asked = "Browser.open of " + (scheme.empty() ? std::string("a link") : quoted(scheme)) +
                              " links outside the app";
    if (!systemSchemes) return allowed(asked, "no scopes.Browser.systemSchemes");
    if (!scheme.empty() && contains(*systemSchemes, scheme)) return allowed(asked, "scopes.Browser.systemSchemes");
    return refused(asked, "not in scopes.Browser.systemSchemes",
                   "opening " + (scheme.empty() ? std::string("this link") : quoted(scheme) + " links") + " outside the app",
                   "scopes.Browser.systemSchemes");
}

GrantDecision Grants::decidePaste(bool userActivation) const {
    // A user gesture is enough by itself, so the configuration matters only for pastes outside
    // one.
    if (userActivation) return allowed("Clipboard.paste within a user gesture", "user gesture");
    const std::string asked = "Clipboard.paste without a user gesture";
    if (pasteWithoutGesture) return allowed(asked, "scopes.Clipboard.pasteWithoutGesture");
    return refused(asked, "no user gesture", "Clipboard.paste outside a user gesture",
                   "scopes.Clipboard.pasteWithoutGesture; or call it from a click or key handler");
}

} // namespace platform::shell

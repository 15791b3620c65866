/*
 * Turns the JSON configuration into a ShellConfiguration and answers which addresses its
 * allowNavigation list admits. load() reads the file and parse() builds the result, noting
 * unusable members in ignoredMembers and permission faults in permissionProblems instead of
 * failing. Text that is not a JSON object gives an error, which load() replaces with defaults().
 * loadAppSection() and loadServerSection() run the same parse for one section, without load()'s
 * logging. Patterns stay text until a query, when OriginPattern parses them, so a malformed entry
 * matches nothing.
 */
#include "platform/shell/ShellConfiguration.hpp"

#include "platform/foundation/FileManager.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Url.hpp"
#include "platform/http/HeaderValue.hpp"
#include "platform/shell/OpenedLinks.hpp"
#include "platform/shell/Plugin.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace platform::shell {
namespace {

constexpr const char* kDomain = "ShellConfiguration";

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 become where char is signed.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// One allowNavigation entry: "scheme://host[:port|:*]" or "scheme:rest" ("scheme:*" for any).
struct OriginPattern {
    // Kept in lower case, as is host, so matches() has to lower only the address's side.
    std::string scheme;
    bool hierarchical = false;
    std::string host;                 // hierarchical only
    std::optional<int> port;          // absent: the scheme's default port
    bool anyPort = false;
    std::string rest;                 // non-hierarchical: "*" or the exact remainder

    static std::optional<OriginPattern> parse(const std::string& text) {
        OriginPattern pattern;
        auto colon = text.find(':');
        if (colon == std::string::npos || colon == 0) return std::nullopt;
        pattern.scheme = lowercased(text.substr(0, colon));
        // compare() stops at the end of the text, so a short entry such as "x:" is merely unequal
        // and is refused below for its empty rest.
        if (text.compare(colon, 3, "://") != 0) {
            pattern.rest = text.substr(colon + 1);
            return pattern.rest.empty() ? std::nullopt : std::optional(pattern);
        }
        pattern.hierarchical = true;
        std::string authority = text.substr(colon + 3);
        if (auto slash = authority.find('/'); slash != std::string::npos) {
            if (authority.find_first_not_of('/', slash) != std::string::npos) return std::nullopt; // no paths
            authority.resize(slash);
        }
        auto portColon = authority.rfind(':');
        // In "[::1]" the last colon has a ']' after it, so it belongs to the address and not to a
        // port; in "[::1]:8080" the last colon follows the bracket and does start the port.
        if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
            std::string portText = authority.substr(portColon + 1);
            authority.resize(portColon);
            if (portText == "*") {
                pattern.anyPort = true;
            } else {
                // Url checks the port: the text is set into a made-up address, and if no port can
                // be read back the entire entry is refused, not just its port.
                auto url = Url::urlWithString("x://h:" + portText);
                if (!url || !url->port()) return std::nullopt;
                pattern.port = url->port();
            }
        }
        if (authority.size() >= 2 && authority.front() == '[' && authority.back() == ']')
            authority = authority.substr(1, authority.size() - 2);
        if (authority.empty()) return std::nullopt;
        pattern.host = lowercased(authority);
        return pattern;
    }

    bool matches(const Url& url) const {
        auto urlScheme = url.scheme();
        if (!urlScheme || lowercased(*urlScheme) != scheme) return false;
        if (!hierarchical) {
            if (url.underlying().has_authority()) return false;
            return rest == "*" || url.path() == rest;
        }
        auto urlHost = url.host();
        if (!urlHost || lowercased(*urlHost) != host) return false;
        if (anyPort) return true;
        auto wanted = port ? port : Url::defaultPort(scheme);
        auto given = url.effectivePort();
        return given && wanted && *given == *wanted;
    }
};

} // namespace

namespace {

// Each registered class is offered under its own name as the service, and pluginsByClassName marks
// that the map was filled this way.
void offerEveryPlugin(ShellConfiguration& configuration) {
    configuration.pluginsByClassName = true;
    for (const auto& name : PluginRegistry::shared().names()) configuration.plugins[name] = name;
}

// Replaces the list instead of adding to it, so it must run before entries are appended.
// allowOwnOrigin() can add the app's own origin afterwards.
void allowOnlyTheAppsOwnPages(ShellConfiguration& configuration) {
    configuration.allowNavigation = {"about:blank"};
    configuration.ownOriginByDefault = true;
}

} // namespace

// usingDefaults tells this result from a parsed file that merely left out its plugins or
// allowNavigation: such a file gets the same lists from the same two helpers, but parse() does not
// set the flag.
ShellConfiguration ShellConfiguration::defaults() {
    ShellConfiguration configuration;
    configuration.usingDefaults = true;
    offerEveryPlugin(configuration);
    allowOnlyTheAppsOwnPages(configuration);
    return configuration;
}

// Yields a configuration in every case: a missing file or a parse error is logged and replaced by
// the defaults, while ignored members, permission problems and unmapped services are logged and
// the parsed result is kept.
ShellConfiguration ShellConfiguration::load(const std::string& path) {
    auto bytes = FileManager::defaultManager()->contentsAtPath(path);
    if (!bytes) {
        log::system(log::format("Shell configuration not found at %@; using the defaults.", {path}));
        return defaults();
    }
    auto configuration = parse(*bytes);
    if (!configuration) {
        log::system(log::format("Shell configuration %@ is not valid: %@", {path, configuration.error().localizedDescription()}));
        return defaults();
    }
    if (!configuration->ignoredMembers.empty()) {
        std::string names;
        for (const auto& name : configuration->ignoredMembers) names += (names.empty() ? "" : ", ") + name;
        log::system(log::format("Shell configuration %@ is not valid: %@",
                                {path, "These members have the wrong kind and were ignored: " + names}));
    }
    auto joined = [](const std::vector<std::string>& texts, const char* separator) {
        std::string text;
        for (const auto& item : texts) text += (text.empty() ? "" : separator) + item;
        return text;
    };
    if (!configuration->permissionProblems.empty())
        log::system(log::format("Shell configuration %@: permissions: %@.",
                                {path, joined(configuration->permissionProblems, "; ")}));
    if (auto unmapped = configuration->permissions.unmappedServices(configuration->plugins); !unmapped.empty())
        log::system(log::format("Shell configuration %@: permissions.allow names services it does not map: %@.",
                                {path, joined(unmapped, ", ")}));
    // The value sits inside the Result and is not a local of its own, so returning it without
    // std::move would copy it.
    return std::move(*configuration);
}

// A missing file counts as an empty section and not as a problem. A file that does not parse gives
// the default section and puts the reason in `unreadable`, if the caller passed one; otherwise
// `unreadable` is left as it was, so it should start out empty.
AppSection ShellConfiguration::loadAppSection(const std::string& path, std::optional<std::string>* unreadable) {
    auto bytes = FileManager::defaultManager()->contentsAtPath(path);
    if (!bytes) return AppSection{};
    auto configuration = parse(*bytes);
    if (!configuration) {
        if (unreadable) *unreadable = configuration.error().localizedDescription();
        return defaults().app;
    }
    return configuration->app;
}

// Makes the same distinction as loadAppSection() between a missing file and one that does not
// parse, but does not pass on the reason.
ServerSection ShellConfiguration::loadServerSection(const std::string& path) {
    auto bytes = FileManager::defaultManager()->contentsAtPath(path);
    if (!bytes) return ServerSection{};
    auto configuration = parse(*bytes);
    return configuration ? configuration->server : defaults().server;
}

// Walks the elements between dots and wants at least two, each starting with something other than
// a digit and made of letters, digits, '_' or '-'. "org.example.app" passes with three; "app"
// fails with one, "org..app" on its empty element and "org.1app" on its leading digit.
bool AppSection::isValidId(std::string_view id) {
    if (id.empty() || id.size() > 255) return false;
    std::size_t elements = 0;
    std::size_t start = 0;
    for (;;) {
        auto dot = id.find('.', start);
        auto element = id.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (element.empty() || std::isdigit(static_cast<unsigned char>(element.front()))) return false;
        for (char c : element)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
        ++elements;
        if (dot == std::string_view::npos) break;
        // After a trailing dot start equals id.size(), where substr() still works and gives an
        // empty element, so "org.app." is refused on the next round.
        start = dot + 1;
    }
    return elements >= 2;
}

// Adds the page's origin only when its host is this machine; a start page elsewhere has to be
// listed in allowNavigation to be admitted. Calling it twice adds the entry twice, which does not
// change what matches.
void ShellConfiguration::allowOwnOrigin(const std::string& page) {
    auto url = Url::urlWithString(page);
    if (!url || !url->isHttpFamily() || !url->host()) return;
    const auto host = lowercased(*url->host());
    // Both spellings of the IPv6 loopback address are tested, so the check does not depend on
    // whether host() keeps the brackets.
    if (host != "localhost" && host != "127.0.0.1" && host != "::1" && host != "[::1]") return;
    if (auto origin = url->origin()) allowNavigation.push_back(std::move(*origin));
}

namespace {

// The app section's "schemes" and "mimeTypes": each entry that is not one
// (text, a URL scheme of the app's own, a type/subtype) is left out and named.
void readOpenedKinds(const boost::json::object& app, AppSection& section, std::vector<std::string>& wrong) {
    // One loop body serves both members; the flag picks the name, the check, the target list and
    // the wording of the report.
    for (const bool schemes : {true, false}) {
        const char* name = schemes ? "schemes" : "mimeTypes";
        const auto* member = app.if_contains(name);
        if (!member) continue;
        if (!member->is_array()) {
            wrong.push_back(std::string("app.") + name);
            continue;
        }
        std::size_t index = 0;
        for (const auto& entry : member->get_array()) {
            // The index advances for good and bad entries alike, so the label gives the place in
            // the file: the third scheme is "app.schemes[2]".
            const std::string label = std::string("app.") + name + "[" + std::to_string(index++) + "]";
            const std::string text = entry.is_string() ? std::string(entry.get_string()) : std::string();
            // Schemes are stored in lower case because URL schemes ignore case; media types are
            // kept as written.
            if (schemes && isValidScheme(text) && !isReservedScheme(text)) section.schemes.push_back(lowercased(text));
            else if (!schemes && isValidMediaType(text)) section.mimeTypes.push_back(text);
            else wrong.push_back(label + (schemes ? " (not a URL scheme the app may take)" : " (not a type/subtype)"));
        }
    }
}

} // namespace

// The two early returns are the only failures. After them each section is read by itself, so a
// wrong member costs its own setting and the rest of the file still applies.
Result<ShellConfiguration> ShellConfiguration::parse(const std::string& json) {
    ShellConfiguration configuration;
    auto value = parseJson(json);
    if (!value) return value.error();
    const auto* root = value->if_object();
    if (!root) return Error(kDomain, 1, "The configuration is not a JSON object.");
    // Members of the wrong kind are reported once and leave their default.
    auto& wrong = configuration.ignoredMembers;
    // An absent member and one of the wrong kind both give nothing, but only the second is named.
    // A JSON null is present and not text, so it is reported.
    auto text = [&](const boost::json::value* member, const char* name) -> std::optional<std::string> {
        if (!member) return std::nullopt;
        if (member->is_string()) return std::string(member->get_string());
        wrong.emplace_back(name);
        return std::nullopt;
    };

    if (const auto* app = root->if_contains("app")) {
        if (const auto* object = app->if_object()) {
            if (auto id = text(object->if_contains("id"), "app.id")) {
                if (AppSection::isValidId(*id)) configuration.app.id = *id;
                else wrong.emplace_back("app.id (not a reverse-DNS name)");
            }
            // An empty name keeps the default and, unlike a bad id, is not reported.
            if (auto name = text(object->if_contains("name"), "app.name"); name && !name->empty())
                configuration.app.name = *name;
            // Adding a slash at both ends lets one search for "/../" find the parent folder
            // anywhere: "../a" becomes "/../a/" and "a/.." becomes "/a/../", while a name such as
            // "a..b" passes.
            if (auto icon = text(object->if_contains("icon"), "app.icon")) {
                // Inside the bundle only.
                if (!icon->empty() && icon->front() != '/' && ("/" + *icon + "/").find("/../") == std::string::npos)
                    configuration.app.icon = *icon;
                else wrong.emplace_back("app.icon (not a path inside the bundle)");
            }
            configuration.app.device = text(object->if_contains("device"), "app.device");
            configuration.app.rendering = text(object->if_contains("rendering"), "app.rendering");
            if (const auto* limit = object->if_contains("webMemoryLimit")) {
                // Whole MiB, up to 1 TiB.
                const double mib = limit->is_number() ? limit->to_number<double>() : -1;
                if (mib >= 0 && mib <= 1048576 && mib == std::floor(mib))
                    configuration.app.webMemoryLimit = static_cast<unsigned>(mib);
                else
                    wrong.emplace_back("app.webMemoryLimit");
            }
            readOpenedKinds(*object, configuration.app, wrong);
        } else {
            wrong.emplace_back("app");
        }
    }
    configuration.startPage = text(root->if_contains("startPage"), "startPage");
    configuration.errorPage = text(root->if_contains("errorPage"), "errorPage");

    // Null both for a missing member and for one of the wrong kind, so both get the same fallback
    // below. at() runs only once if_contains() has found the member, so it does not throw.
    const auto* pluginsObject = root->if_contains("plugins") ? root->at("plugins").if_object() : nullptr;
    const auto* navigationArray =
        root->if_contains("allowNavigation") ? root->at("allowNavigation").if_array() : nullptr;
    // The fallbacks come before the members are read. An empty object or array does not bring them
    // in: "plugins": {} adds no service, whereas leaving the member out offers every registered
    // class.
    if (!pluginsObject) offerEveryPlugin(configuration);
    if (!navigationArray) allowOnlyTheAppsOwnPages(configuration);
    if (const auto* plugins = root->if_contains("plugins")) {
        if (const auto* object = plugins->if_object()) {
            for (const auto& [service, className] : *object) {
                if (className.is_string()) configuration.plugins[std::string(service)] = std::string(className.get_string());
                else wrong.push_back("plugins." + std::string(service));
            }
        } else {
            wrong.emplace_back("plugins");
        }
    }
    if (const auto* allow = root->if_contains("allowNavigation")) {
        if (const auto* array = allow->if_array()) {
            for (const auto& entry : *array) {
                if (entry.is_string()) configuration.allowNavigation.emplace_back(entry.get_string());
                else wrong.emplace_back("allowNavigation[]");
            }
        } else {
            wrong.emplace_back("allowNavigation");
        }
    }
    if (const auto* launch = root->if_contains("launchScreen")) {
        if (const auto* object = launch->if_object()) {
            if (const auto* autoHide = object->if_contains("autoHide")) {
                if (autoHide->is_bool()) configuration.launchAutoHide = autoHide->get_bool();
                else wrong.emplace_back("launchScreen.autoHide");
            }
            // An absent member returns early and keeps the slot's default unreported; a negative
            // or non-numeric one keeps it too, but is named. Whole numbers are converted, so 1
            // works like 1.0.
            auto seconds = [&](const char* name, double& slot) {
                const auto* member = object->if_contains(name);
                if (!member) return;
                if (member->is_number() && member->to_number<double>() >= 0) slot = member->to_number<double>();
                else wrong.push_back(std::string("launchScreen.") + name);
            };
            seconds("fadeDuration", configuration.launchFadeDuration);
            seconds("delay", configuration.launchDelay);
        } else {
            wrong.emplace_back("launchScreen");
        }
    }
    if (const auto* server = root->if_contains("server")) {
        if (const auto* object = server->if_object()) {
            // The result has three states, so whoever reads the section can tell an explicit false
            // from a setting that was not given.
            auto flag = [&](const char* name) -> std::optional<bool> {
                const auto* member = object->if_contains(name);
                if (!member) return std::nullopt;
                if (member->is_bool()) return member->get_bool();
                wrong.push_back(std::string("server.") + name);
                return std::nullopt;
            };
            // Only false and non-empty text are accepted; true, empty text and numbers reach the
            // last branch and are reported. Text gets the same path test as app.icon:
            // "sub/index.html" is taken, "sub/../../x" is not.
            if (const auto* fallback = object->if_contains("fallback")) {
                if (fallback->is_bool() && !fallback->get_bool()) {
                    configuration.server.fallback = std::string();
                } else if (fallback->is_string() && !fallback->get_string().empty()) {
                    std::string name(fallback->get_string());
                    // A file inside the content folder only.
                    if (name.front() != '/' && ("/" + name + "/").find("/../") == std::string::npos)
                        configuration.server.fallback = std::move(name);
                    else wrong.emplace_back("server.fallback (not a path inside the content folder)");
                } else {
                    wrong.emplace_back("server.fallback");
                }
            }
            configuration.server.folderRedirects = flag("folderRedirects");
            configuration.server.keepAlive = flag("keepAlive");
            if (const auto* policy = object->if_contains("contentSecurityPolicy")) {
                const auto* given = policy->if_string();
                // No header value comes back for a non-string or for text that cannot be sent;
                // `given` tells the two apart for the report. Empty text that is not sendable is
                // passed over without one.
                auto sendable = given ? http::sendableHeaderValue(*given) : std::nullopt;
                if (sendable) configuration.server.contentSecurityPolicy = std::move(*sendable);
                else if (!given) wrong.emplace_back("server.contentSecurityPolicy");
                else if (!given->empty())
                    wrong.emplace_back("server.contentSecurityPolicy (not a header value: a line break, a control "
                                       "character or a byte outside ASCII)");
            }
        } else {
            wrong.emplace_back("server");
        }
    }
    // The rest of "permissions" is the grants' (Grants.hpp).
    if (const auto* permissions = root->if_contains("permissions"); permissions && permissions->is_object()) {
        // Passing `wrong` along puts the engine's bad members in the same ignoredMembers list as
        // those found here.
        if (const auto* engine = permissions->get_object().if_contains("engine"))
            configuration.enginePermissions = web::EnginePermissions::parse(*engine, wrong);
    }
    if (const auto* transfer = root->if_contains("fileTransfer")) {
        const auto* object = transfer->if_object();
        const auto* limit = object ? object->if_contains("maxUnsizedDownloadBytes") : nullptr;
        // Boost.JSON's parser stores a whole number as int64 when it fits and as uint64 only above
        // that, so both kinds are tested. 0, -5 and 1000.0 match neither test and are reported; an
        // absent limit keeps the default.
        if (!object) wrong.emplace_back("fileTransfer");
        else if (limit && limit->is_int64() && limit->get_int64() >= 1)
            configuration.maxUnsizedDownloadBytes = static_cast<std::uint64_t>(limit->get_int64());
        else if (limit && limit->is_uint64())
            configuration.maxUnsizedDownloadBytes = limit->get_uint64();
        else if (limit) wrong.emplace_back("fileTransfer.maxUnsizedDownloadBytes");
    }
    // Grants::parse() gets the member whatever its kind, while the engine part above needs an
    // object. Its problems go to a list of their own, which load() logs separately.
    if (const auto* permissions = root->if_contains("permissions"))
        configuration.permissions = Grants::parse(*permissions, configuration.permissionProblems);
    return configuration;
}

namespace {

// Whether an entry of the allowed list matches the address; hierarchicalOnly
// leaves out entries such as "about:*" that name no host.
bool anyEntryMatches(const std::vector<std::string>& entries, const std::string& url, bool hierarchicalOnly) {
    auto parsed = Url::urlWithString(url);
    // Every pattern has a scheme, so an address without one, such as "page.html", cannot match and
    // is refused before any entry is parsed.
    if (!parsed || !parsed->scheme()) return false;
    return std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
        auto pattern = OriginPattern::parse(entry);
        return pattern && (!hierarchicalOnly || pattern->hierarchical) && pattern->matches(*parsed);
    });
}

} // namespace

bool ShellConfiguration::allowsNavigationTo(const std::string& url) const {
    return anyEntryMatches(allowNavigation, url, false);
}

// Reads the same list but skips entries without a host, so a page at "about:blank" may be
// navigated to and still get no script access. Whatever passes here therefore passes
// allowsNavigationTo() too; the reverse does not hold.
bool ShellConfiguration::allowsScriptAccessFrom(const std::string& url) const {
    return anyEntryMatches(allowNavigation, url, true);
}

} // namespace platform::shell

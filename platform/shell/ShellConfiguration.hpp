#pragma once

#include "platform/foundation/Result.hpp"
#include "platform/shell/Grants.hpp"
#include "platform/web/EnginePermissions.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

// The app as the desktop knows it: the "app" section of the configuration.
struct AppSection {
    std::string id = "org.loopview.Loopview";  // reverse-DNS: application id, window class, data folder
    std::string name = "loopview";              // the window's title
    std::optional<std::string> icon;            // a PNG or SVG inside the bundle, relative to it
    std::optional<std::string> device;          // the device profile when --device names none
    std::optional<std::string> rendering;       // "auto", "safe" or "native" when --rendering names none
    // MiB of memory a page's web process may use before the engine ends it
    // ("webMemoryLimit"); 0: no limit of ours. Absent: the host's default.
    std::optional<unsigned> webMemoryLimit;
    // What the desktop may open with the app (OpenedLinks.hpp): URL schemes
    // ("schemes", lower case; one not valid or the web's own is left out)
    // and file types ("mimeTypes", type/subtype).
    std::vector<std::string> schemes;
    std::vector<std::string> mimeTypes;

    // GApplication's rules: two or more dot-separated elements of letters,
    // digits, "_" and "-", none empty or starting with a digit; 255 at most.
    static bool isValidId(std::string_view id);
};

// The "server" section: the local web server's opt-ins beyond its plain
// answers. A member left out takes the run's default (off when packaged, on
// in dev mode); one given holds in both.
struct ServerSection {
    // "fallback": the file (relative to the content folder) answered with 200
    // and "no-cache" for a navigation to a path that names nothing, as a
    // client-side router needs; false: none, in dev mode too.
    std::optional<std::string> fallback;
    // "folderRedirects": a folder asked for without its slash answers 301 to it.
    std::optional<bool> folderRedirects;
    // "keepAlive": connections stay open for further requests (closed when
    // idle, and on entering the background); off, in dev mode too, unless
    // given. (Initialised, so that a brace list naming the members before it
    // need not name it.)
    std::optional<bool> keepAlive = std::nullopt;
    // "contentSecurityPolicy": sent as the Content-Security-Policy header of
    // every answer; empty: none. Only a sendable header value is taken
    // (HeaderValue.hpp), so the text can never end the header early.
    std::string contentSecurityPolicy = {};
};

// The shell's configuration file (resources/config.json), for example:
// {
//   "app": { "id": "org.example.Notes", "name": "Notes", "icon": "Assets/icon.png", "device": "desktop" },
//   "startPage": "index.html",
//   "plugins": { "NativeApi": "NativeApi" },              service name -> class
//   "allowNavigation": ["http://localhost:*", "about:*"], origins the main web view may show
//   "launchScreen": { "autoHide": true, "fadeDuration": 0.25, "delay": 0 },
//   "errorPage": "error.html",                             optional
//   "server": { "fallback": "index.html", "folderRedirects": true, "keepAlive": true,
//               "contentSecurityPolicy": "default-src 'self'" },
//   "fileTransfer": { "maxUnsizedDownloadBytes": 1073741824 },
//   "permissions": { "allow": ["Files.*"], "deny": ["Files.remove"], "scopes": {...},   calls (Grants.hpp)
//                    "engine": { "geolocation": "allow" } }     the engine's permission requests
// }
struct ShellConfiguration {
    AppSection app;
    std::optional<std::string> startPage;
    std::map<std::string, std::string> plugins;
    std::vector<std::string> allowNavigation;
    bool launchAutoHide = true;
    double launchFadeDuration = 0.25;
    double launchDelay = 0;
    std::optional<std::string> errorPage;
    ServerSection server;
    // How many bytes a FileTransfer download may write when its server
    // announces no length ("fileTransfer": {"maxUnsizedDownloadBytes": N}).
    std::uint64_t maxUnsizedDownloadBytes = 1ull << 30;
    // What the main web view's own pages are answered when they ask the
    // engine for the location, the camera and the like ("permissions":
    // {"engine": {...}}); every kind denied without it.
    web::EnginePermissions enginePermissions;
    // What the pages may call and reach ("permissions"); without the member,
    // every mapped action as before.
    Grants permissions;

    // Without a "plugins" object every registered plug-in is offered under
    // its class name; without an "allowNavigation" list the main web view
    // may show about:blank and, once the start page is known, the app's own
    // loopback origin (ownOriginByDefault). So a newcomer's bundle works.
    bool ownOriginByDefault = false;
    // True when no usable file was there (missing, not JSON, not an object).
    bool usingDefaults = false;
    // True when the plug-ins answer to their class names (no "plugins" object).
    bool pluginsByClassName = false;
    // The members of the wrong kind, left at their defaults, in the order
    // they were read ("startPage", "server.fallback (not a path inside the
    // content folder)", ...).
    std::vector<std::string> ignoredMembers;
    // The parts of "permissions" of the wrong shape, each with how it was read.
    std::vector<std::string> permissionProblems;

    // A missing or malformed file gives the defaults, with one line.
    static ShellConfiguration load(const std::string& path);
    // The error when the text is not JSON or not an object (load then takes
    // the defaults); members of the wrong kind only make ignoredMembers.
    static Result<ShellConfiguration> parse(const std::string& json);
    // What an app without a usable file gets (usingDefaults).
    static ShellConfiguration defaults();
    // The app section alone, without a line (the full load reports problems).
    // `unreadable`, when given, gets why an existing file gave the defaults
    // (it does not parse, or is no object).
    static AppSection loadAppSection(const std::string& path, std::optional<std::string>* unreadable = nullptr);
    // The server section alone, without a line, for the server's start
    // (before the main view loads the whole file).
    static ServerSection loadServerSection(const std::string& path);

    // For ownOriginByDefault: allows the origin of `page` (the start page) when it is an
    // http(s) address on a loopback host (the app's own server).
    void allowOwnOrigin(const std::string& page);

    // Exact scheme, host and port match ("*" as port: any port); never a prefix match.
    bool allowsNavigationTo(const std::string& url) const;
    // The same match against the entries with a host ("scheme://host:port"):
    // the origins whose pages may call plug-ins.
    bool allowsScriptAccessFrom(const std::string& url) const;
};

} // namespace platform::shell

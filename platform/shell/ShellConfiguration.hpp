#pragma once

#include "platform/foundation/Error.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform::shell {

// The shell's configuration file (resources/config.json), for example:
// {
//   "startPage": "index.html",
//   "plugins": { "NativeApi": "NativeApi" },              service name -> class
//   "allowNavigation": ["http://localhost:*", "about:*"], origins the main web view may show
//   "launchScreen": { "autoHide": true, "fadeDuration": 0.25, "delay": 0 },
//   "errorPage": "error.html"                              optional
// }
struct ShellConfiguration {
    std::optional<std::string> startPage;
    std::map<std::string, std::string> plugins;
    std::vector<std::string> allowNavigation;
    bool launchAutoHide = true;
    double launchFadeDuration = 0.25;
    double launchDelay = 0;
    std::optional<std::string> errorPage;

    // A missing or malformed file gives the defaults, with one line.
    static ShellConfiguration load(const std::string& path);
    static ShellConfiguration parse(const std::string& json, std::optional<Error>& error);

    // Exact scheme, host and port match ("*" as port: any port); never a prefix match.
    bool allowsNavigationTo(const std::string& url) const;
    // The same match against the entries with a host ("scheme://host:port"):
    // the origins whose pages may call plug-ins.
    bool allowsScriptAccessFrom(const std::string& url) const;
};

} // namespace platform::shell

/*
 * Turns the arguments into CommandLineOptions, and those into the run's folders. Parsing is one
 * pass from left to right that stops at the first error, so a caller gets either a complete set of
 * options or one message. Of the option values, just --rendering and --dev-url are checked for
 * meaning there; the others are kept as written, and appFolders() makes the folder paths absolute
 * afterwards. Items to open become absolute during the pass itself.
 */
#include "app/CommandLine.hpp"

#include <filesystem>

#include "platform/foundation/Paths.hpp"
#include "platform/foundation/Url.hpp"

#include <algorithm>
#include <cctype>
#include "platform/shell/Host.hpp"
#include "platform/shell/OpenedLinks.hpp"

namespace app {

namespace {

// The code 2 equals the exit status for a wrong command line.
platform::Error usageError(std::string description) {
    return platform::Error("loopview.commandline", 2, std::move(description));
}

// As a desktop's launcher hands them (%U): a URL ("scheme:...") as written, a
// path made absolute, since the running instance it may go to has another
// working directory.
std::string openItem(std::string_view arg) {
    const auto colon = arg.find(':');
    if (colon != std::string_view::npos && platform::shell::isValidScheme(arg.substr(0, colon))) return std::string(arg);
    std::error_code ec;
    auto absolute = std::filesystem::absolute(std::filesystem::path(arg), ec);
    // Normalising works on the text alone, so the file need not exist and symbolic links are not
    // followed: in /home/u, "../a/./b.html" becomes "/home/a/b.html". When the path cannot be made
    // absolute, the argument goes on as written.
    return ec ? std::string(arg) : absolute.lexically_normal().string();
}

} // namespace

// The views need to live just for the call, since what is kept is copied into strings. An option
// given twice keeps its last value.
platform::Result<CommandLineOptions> parseCommandLine(const std::vector<std::string_view>& arguments) {
    CommandLineOptions options;
    bool itemsOnly = false;  // after "--"
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string_view arg = arguments[i];
        if (!itemsOnly && arg == "--") {
            itemsOnly = true;
            continue;
        }
        // After "--" even a second "--" or "--headless" is an item. Empty arguments are skipped,
        // while a lone "-" counts as an option and ends up as unknown.
        if (itemsOnly || !arg.starts_with("-")) {
            if (!arg.empty()) options.open.push_back(openItem(arg));
            continue;
        }
        std::optional<std::string_view> attached;  // "--name=value"
        if (auto equals = arg.find('='); arg.starts_with("--") && equals != std::string_view::npos) {
            attached = arg.substr(equals + 1);
            arg = arg.substr(0, equals);
        }
        // The chain below sets exactly one of these two or returns, so the code after it can take
        // "no flag" to mean that valueSlot is valid.
        std::optional<std::string>* valueSlot = nullptr;
        bool* flag = nullptr;
        if (arg == "--bundle") valueSlot = &options.bundle;
        else if (arg == "--library") valueSlot = &options.library;
        else if (arg == "--device") valueSlot = &options.device;
        else if (arg == "--screenshot") valueSlot = &options.screenshot;
        else if (arg == "--dev") valueSlot = &options.dev;
        else if (arg == "--dev-url") valueSlot = &options.devUrl;
        else if (arg == "--rendering") valueSlot = &options.rendering;
        else if (arg == "--automation") flag = &options.automation;
        else if (arg == "--headless") flag = &options.headless;
        else if (arg == "--inspect") flag = &options.inspect;
        else if (arg == "--exit-when-loaded") flag = &options.exitWhenLoaded;
        else if (arg == "--help" || arg == "-h") flag = &options.help;
        else {
            // Quotes the argument from the list, because arg may have lost its "=value" part by
            // now.
            return usageError("unknown option '" + std::string(arguments[i]) + "'");
        }
        if (flag) {
            // An empty value counts as well: "--headless=" is refused.
            if (attached) {
                return usageError("option " + std::string(arg) + " takes no value");
            }
            *flag = true;
            continue;
        }
        // The next argument is taken whatever it looks like, so "--bundle --headless" names a
        // folder "--headless"; the increment keeps the loop from reading it again. An attached
        // value, even an empty one, rules this out: "--bundle= DIR" fails below.
        if (!attached && i + 1 < arguments.size()) attached = arguments[++i];
        if (!attached || attached->empty()) {
            return usageError("option " + std::string(arg) + " needs a value");
        }
        *valueSlot = std::string(*attached);
        // The slot's address tells which option was read.
        if (valueSlot == &options.rendering && !platform::shell::renderingPolicyNamed(*attached)) {
            return usageError("option --rendering takes auto, safe or native, not '" + std::string(*attached) + "'");
        }
        // Only the user's own machine: its pages get the plug-ins.
        if (valueSlot == &options.devUrl && !isLoopbackHttpURL(*attached)) {
            return usageError("--dev-url takes an http address on this machine (http://localhost:5173/), not '" +
                              std::string(*attached) + "'");
        }
    }
    return options;
}

platform::Result<CommandLineOptions> parseCommandLine(int argc, const char* const argv[]) {
    std::vector<std::string_view> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return parseCommandLine(arguments);
}

// The text is kept by hand: a change to the option chain in parseCommandLine() or to the rendering
// names has to be repeated here.
std::string usageText(std::string_view programName) {
    std::string name(programName.empty() ? "loopview" : programName);
    return "usage: " + name +
           " [--bundle DIR] [--library DIR] [--headless]\n"
           "       [--device NAME] [--inspect] [--screenshot FILE] [--exit-when-loaded] [--help]\n"
           "       [--dev DIR] [--dev-url URL] [--automation] [--rendering auto|safe|native]\n"
           "       [--] [URL|FILE...]\n"
           "  Options with a value also take it as --option=VALUE.\n"
           "  URL|FILE        links of the app's schemes and files of its types (its app section's\n"
           "                  schemes and mimeTypes) reach the page as \"openurl\" events; given to\n"
           "                  a second launch, they go to the running instance\n"
           "  --bundle DIR    resource folder holding www/ (default: resources next to the program)\n"
           "  --library DIR   per-user Library folder (default: $XDG_DATA_HOME/<app id>,\n"
           "                  else ~/.local/share/<app id>, the id from config.json's app section)\n"
           "  --headless      run without a window\n"
           "  --device NAME   device profile: phone (default), iphone-8, large-insets, or desktop\n"
           "                  (a resizable window; default: the app section's)\n"
           "  --inspect       turn on WebKit's developer extras (Inspect Element)\n"
           "  --screenshot FILE  write a PNG of the window once the start page has loaded and\n"
           "                  painted, then exit (status 1 when there is none after 20 s)\n"
           "  --exit-when-loaded  print \"loaded <ms since process start>\" once the start page\n"
           "                  has loaded, then exit\n"
           "  --dev DIR       serve the web folder DIR as it is (no staging) and reload the\n"
           "                  page whenever a file below it changes\n"
           "  --dev-url URL   load the page from a framework's dev server on this machine\n"
           "                  (http://localhost:5173/): its origin gets the plug-ins and the\n"
           "                  console; served files are revalidated, as with --dev\n"
           "  --automation    let WebKit's WebDriver server (WebKitWebDriver) drive the app\n"
           "  --rendering MODE  auto (default: settings chosen for this machine, and a relaunch\n"
           "                  with safe ones if the start page never paints), safe (those from\n"
           "                  the start) or native (the environment alone decides)\n"
           "  --help, -h      print this text and exit\n";
}

bool isLoopbackHttpURL(std::string_view text) {
    auto url = platform::Url::urlWithString(std::string(text));
    if (!url || !url->isHttp() || !url->host()) return false;
    // The host as written: the decoded one of Boost.URL 1.81 keeps only the
    // leading IPv4 address of "127.0.0.1.example.com".
    std::string host(url->underlying().encoded_host());
    // Host names ignore case. The unsigned char parameter matters because tolower() is undefined
    // for negative values.
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    if (host == "localhost" || host == "[::1]" || host == "::1") return true;
    // 127.0.0.0/8 in dotted decimal.
    unsigned parts = 0, value = 0, digits = 0;
    bool first127 = false;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            // No digits means an empty part, as in "127..1", or an empty host. The three-digit cap
            // below keeps value at 999 or less, so it cannot overflow before this test.
            if (digits == 0 || value > 255) return false;
            if (parts == 0) first127 = value == 127;
            ++parts;
            value = digits = 0;
        } else if (host[i] >= '0' && host[i] <= '9' && digits < 3) {
            value = value * 10 + static_cast<unsigned>(host[i] - '0');
            ++digits;
        } else {
            return false;
        }
    }
    return parts == 4 && first127;
}

namespace {
// Folders given relative to the working directory become absolute, so log
// lines name full paths and file: URLs of packaged pages are well formed.
std::string absoluteFolder(const std::string& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (ec) return path;
    std::string text = absolute.lexically_normal().string();
    // Normalising can leave a slash at the end: "." in /srv/app gives "/srv/app/", cut here to
    // "/srv/app". The size test keeps the root folder "/" from becoming empty.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}
} // namespace

// Whether the folders exist is not tested here. The dev server's address is passed on as it is,
// parseCommandLine() having accepted loopback http addresses alone.
platform::AppFolders appFolders(const CommandLineOptions& options) {
    return {
        .bundle = options.bundle ? absoluteFolder(*options.bundle) : platform::defaultBundleResourceDirectory(),
        .library = options.library ? absoluteFolder(*options.library) : platform::defaultLibraryDirectory(),
        .development = options.dev ? std::optional<std::string>(absoluteFolder(*options.dev)) : std::nullopt,
        .developmentServer = options.devUrl,
    };
}

} // namespace app

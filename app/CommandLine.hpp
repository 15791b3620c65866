#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Result.hpp"
#include "platform/foundation/Paths.hpp"

namespace app {

// What the command line asks for.
struct CommandLineOptions {
    std::optional<std::string> bundle;  // --bundle DIR: the package's resource folder (holds www/)
    std::optional<std::string> library; // --library DIR: the per-user Library folder
    bool headless = false;              // --headless
    std::optional<std::string> device;  // --device NAME
    bool inspect = false;               // --inspect
    std::optional<std::string> screenshot; // --screenshot FILE
    bool exitWhenLoaded = false;        // --exit-when-loaded
    bool help = false;                  // --help, -h: print the usage and exit 0
    std::optional<std::string> dev;     // --dev DIR: serve DIR as it is, reload on change
    std::optional<std::string> devUrl;  // --dev-url URL: the main view loads a dev server's loopback address
    bool automation = false;            // --automation: WebKit's WebDriver server may drive the app
    std::optional<std::string> rendering; // --rendering auto|safe|native
    // Links and files to open (arguments that are not options, and all after
    // "--"): a URL as written, a path made absolute. Which of them reach the
    // page is the app section's to say (platform/shell/OpenedLinks.hpp).
    std::vector<std::string> open;
};

// Reads the arguments after the program name; a value comes as the next
// argument or after "=" ("--bundle DIR", "--bundle=DIR"). On an unknown
// option, a missing or empty value or a value given to a flag, the error
// says what is wrong; the caller then prints usageText() to standard error
// and exits with status 2. Other arguments are items to open.
platform::Result<CommandLineOptions> parseCommandLine(const std::vector<std::string_view>& arguments);
platform::Result<CommandLineOptions> parseCommandLine(int argc, const char* const argv[]);

std::string usageText(std::string_view programName);

// Whether text is an http address on a loopback host (localhost,
// 127.0.0.0/8, [::1]), as --dev-url takes.
bool isLoopbackHttpURL(std::string_view text);

// The run's folders: --bundle and --library made absolute, else the defaults
// (the app's own Library folder is settled by hostOptionsFor, AppIdentity.hpp).
platform::AppFolders appFolders(const CommandLineOptions& options);

} // namespace app

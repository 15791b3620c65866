// Process entry: reads the command line, registers the app's classes and
// hands the application loop "AppDelegate", on the host the platform makes
// for this run.

#include "app/AppDelegate.hpp"
#include "app/CommandLine.hpp"
#include "platform/shell/ApplicationMain.hpp"
#include "platform/ui/Device.hpp"
#include "plugin/NativeApi.hpp"

#include <cstdio>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    // Before any thread exists, so only the host's watcher sees these signals.
    platform::shell::blockHostSignals();

    std::optional<platform::Error> error;
    auto options = parseCommandLine(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "%s: %s\n%s", argv[0], error ? error->localizedDescription().c_str() : "bad arguments",
                     usageText(argv[0]).c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(usageText(argv[0]).c_str(), stdout);
        return 0;
    }
    if (options->device) {
        auto profile = platform::ui::Device::named(*options->device);
        if (!profile) {
            std::string names;
            for (const auto& known : platform::ui::Device::profiles()) names += (names.empty() ? "" : ", ") + known.name;
            std::fprintf(stderr, "%s: unknown device '%s' (known: %s)\n%s", argv[0], options->device->c_str(),
                         names.c_str(), usageText(argv[0]).c_str());
            return 2;
        }
        platform::ui::Device::useProfile(*profile);
    }

    platform::shell::AppDelegateRegistry::shared().registerClass<AppDelegate>("AppDelegate");
    registerNativeApi();

    auto host = platform::shell::makeHost(
        {options->headless, options->inspect, options->screenshot, options->exitWhenLoaded});
    return platform::shell::applicationMain(argc, argv, std::nullopt, "AppDelegate", *host, appFolders(*options));
}

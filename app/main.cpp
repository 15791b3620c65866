// Process entry: the composition of a run. Reads the command line, settles the
// folders and the host, registers the app's classes and hands the application
// loop "AppDelegate".

#include "app/AppDelegate.hpp"
#include "app/AppIdentity.hpp"
#include "app/CommandLine.hpp"
#include "app/StartupSafety.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/shell/ApplicationMain.hpp"
#include "platform/ui/Device.hpp"
#include "plugin/NativeApi.hpp"

#include <cstdio>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    // Before any thread exists, so only the host's watcher sees these signals.
    platform::shell::blockHostSignals();
    // Before anything is made: the web engine's processes inherit it too.
    app::makeNewFilesPrivate();

    auto options = app::parseCommandLine(argc, argv);
    if (!options) {
        std::fprintf(stderr, "%s: %s\n%s", argv[0], options.error().localizedDescription().c_str(),
                     app::usageText(argv[0]).c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(app::usageText(argv[0]).c_str(), stdout);
        return 0;
    }
    app::removeRemoteInspectorVariables(*options);
    if (options->device) {
        auto profile = platform::ui::Device::named(*options->device);
        if (!profile) {
            std::string names;
            for (const auto& known : platform::ui::Device::profiles()) names += (names.empty() ? "" : ", ") + known.name;
            std::fprintf(stderr, "%s: unknown device '%s' (known: %s)\n%s", argv[0], options->device->c_str(),
                         names.c_str(), app::usageText(argv[0]).c_str());
            return 2;
        }
        platform::ui::Device::useProfile(*profile);
    }

    // The classes the application loop and the shell's configuration may name.
    platform::shell::registerClasses<app::AppDelegate>(platform::shell::AppDelegateRegistry::shared());
    loopview::registerPlugins<app::NativeApi>();

    auto folders = app::appFolders(*options);
    auto hostOptions = app::hostOptionsFor(*options, folders);  // may name the app's own Library folder
    app::tightenPrivateFolders(app::privateFoldersOf(folders, hostOptions.appId));
    // The web engine's storage is the app's own, in its Library folder.
    hostOptions.webDataDirectory = platform::appendingPathComponent(folders.library, "WebKit");
    hostOptions.webCacheDirectory = platform::appendingPathComponent(folders.library, "Caches/WebKit");
    auto host = platform::shell::makeHost(hostOptions);
    return platform::shell::applicationMain(app::AppDelegate::className, *host, folders);
}

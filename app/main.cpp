// Process entry: reads the command line, registers the app's classes and
// hands the application loop "AppDelegate".

#include "app/AppDelegate.hpp"
#include "app/CommandLine.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/shell/ApplicationMain.hpp"
#include "platform/shell/HeadlessHost.hpp"
#include "platform/ui/Device.hpp"
#include "plugin/NativeApi.hpp"

#ifdef LOOPVIEW_HAVE_GTK
#include "platform/gtk/ForeignThreadSignals.hpp"
#include "platform/gtk/GtkHost.hpp"
#endif

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

bool haveDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

} // namespace

int main(int argc, char** argv) {
    // Before any thread exists, so only the host's watcher sees these signals.
    platform::shell::HeadlessHost::blockSignals();

    std::optional<platform::Error> error;
    auto options = parseCommandLine(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "%s: %s\n%s", argv[0], error ? error->localizedDescription().c_str() : "bad arguments",
                     usageText(argv[0]).c_str());
        return 2;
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
    applyPathOverrides(*options);

    platform::shell::AppDelegateRegistry::shared().registerClass<AppDelegate>("AppDelegate");
    registerNativeApi();

#ifdef LOOPVIEW_HAVE_GTK
    if (!options->headless && haveDisplay()) {
        platform::gtk::GtkHost host({options->inspect, options->screenshot, options->exitWhenLoaded});
        return platform::shell::applicationMain(argc, argv, std::nullopt, "AppDelegate", host);
    }
    if (!options->headless) platform::log::output("No display: running headless.");
    platform::gtk::routeHostSignalsToBlockedWatcher();
#else
    if (!options->headless)
        platform::log::output(haveDisplay() ? "Built without the GTK host: running headless."
                                            : "No display: running headless.");
#endif
    platform::shell::HeadlessHost host;
    return platform::shell::applicationMain(argc, argv, std::nullopt, "AppDelegate", host);
}

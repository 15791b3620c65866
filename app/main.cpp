// Process entry: reads the command line, registers the app's classes and
// hands the application loop "AppDelegate".

#include "app/AppDelegate.hpp"
#include "app/CommandLine.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/shell/ApplicationMain.hpp"
#include "platform/shell/HeadlessHost.hpp"
#include "plugin/NativeApi.hpp"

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
    applyPathOverrides(*options);

    platform::shell::AppDelegateRegistry::shared().registerClass<AppDelegate>("AppDelegate");
    registerNativeApi();

#ifdef LOOPVIEW_HAVE_GTK
    // The GTK host takes over here when a display is there and --headless is not given.
#endif
    if (!options->headless)
        platform::log::output(haveDisplay() ? "Built without the GTK host: running headless."
                                            : "No display: running headless.");
    platform::shell::HeadlessHost host;
    return platform::shell::applicationMain(argc, argv, std::nullopt, "AppDelegate", host);
}

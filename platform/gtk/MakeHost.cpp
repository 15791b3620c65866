// The host factory of builds with the GTK host: a window when there is a
// display to put it on, else headless.

#include "platform/foundation/Log.hpp"
#include "platform/gtk/ForeignThreadSignals.hpp"
#include "platform/gtk/GtkHost.hpp"
#include "platform/services/Services.hpp"
#include "platform/shell/HeadlessHost.hpp"
#include "platform/shell/OpenedLinks.hpp"

namespace platform::shell {

std::unique_ptr<Host> makeHost(const HostOptions& options) {
    // The platform offers its ready-made plug-ins in every run; a page reaches
    // those its configuration maps.
    services::registerPlatformServices();
    if (!options.headless && environmentNamesDisplay()) return std::make_unique<gtk::GtkHost>(options);
    if (!options.headless) log::output("No display: running headless.");
    gtk::routeHostSignalsToBlockedWatcher();
    OpenedLinks::shared().open(options.openItems);  // for the first page's load
    return std::make_unique<HeadlessHost>(options.instanceFolder);
}

} // namespace platform::shell

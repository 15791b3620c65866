// The host factory of builds without a display host: always headless.

#include "platform/foundation/Log.hpp"
#include "platform/services/Services.hpp"
#include "platform/shell/HeadlessHost.hpp"
#include "platform/shell/OpenedLinks.hpp"

namespace platform::shell {

std::unique_ptr<Host> makeHost(const HostOptions& options) {
    services::registerPlatformServices();
    if (!options.headless)
        log::output(environmentNamesDisplay() ? "Built without the GTK host: running headless."
                                              : "No display: running headless.");
    OpenedLinks::shared().open(options.openItems);  // for the first page's load
    return std::make_unique<HeadlessHost>(options.instanceFolder);
}

} // namespace platform::shell

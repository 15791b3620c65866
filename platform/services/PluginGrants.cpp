/*
 * Looks up the view controller behind a plug-in and returns its configured permissions, or
 * default-constructed grants when there is none.
 */
#include "platform/services/PluginGrants.hpp"

#include "platform/shell/PluginAccess.hpp"
#include "platform/shell/ShellViewController.hpp"

namespace platform::services {

shell::Grants grantsOf(const loopview::Plugin& plugin) {
    auto controller = shell::viewControllerOf(plugin);
    return controller ? controller->configuration().permissions : shell::Grants{};
}

} // namespace platform::services

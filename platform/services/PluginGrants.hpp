#pragma once

#include "loopview/Plugin.hpp"
#include "platform/shell/Grants.hpp"

namespace platform::services {

// The grants of the configuration the plug-in's view controller read; with
// no controller (a plug-in made outside a launch) no permissions member,
// which grants what the app granted before it had one.
shell::Grants grantsOf(const loopview::Plugin& plugin);

} // namespace platform::services

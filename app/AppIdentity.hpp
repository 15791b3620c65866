#pragma once

#include "app/CommandLine.hpp"
#include "platform/shell/Host.hpp"

namespace app {

// Applies the app section of the run's bundle: its device profile when
// --device named none, its own Library folder ($XDG_DATA_HOME/<app id>) in
// `folders` when --library named none. Returns what the host
// needs for this run: the command line's choices, the app's id, name and
// icon, and its Library folder for the one-instance rule.
platform::shell::HostOptions hostOptionsFor(const CommandLineOptions& options, platform::AppFolders& folders);

} // namespace app

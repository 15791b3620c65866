#pragma once

#include "loopview/Plugin.hpp"
#include "platform/shell/ClassRegistry.hpp"

#include <memory>

namespace platform::web {
class WebView;
}

namespace platform::shell {

class ShellViewController;

// Plug-in classes by name (the configuration maps service names to these).
using PluginRegistry = ClassRegistry<loopview::Plugin>;

// The shell's side of a plug-in, beyond the public API: the wiring the view
// controller does, and what the platform's own plug-ins reach (dialogs,
// orientation, configuration, presenting a window).

// Main thread, once, before pluginInitialize.
void attachPlugin(loopview::Plugin& plugin, std::weak_ptr<ShellViewController> controller,
                  std::weak_ptr<web::WebView> mainWebView);
// The view controller the plug-in serves, or null (none attached, or gone).
std::shared_ptr<ShellViewController> viewControllerOf(const loopview::Plugin& plugin);
// Main thread: asks the plug-in's background work to stop, runs onReset,
// then waits for that work to end.
void resetPlugin(loopview::Plugin& plugin);
// Main thread: stops the plug-in's background work and waits for it (the
// app or the view controller goes).
void stopPluginWork(loopview::Plugin& plugin);
// Whether this thread is a plug-in's background work that was asked to stop
// (its answers are dropped, and it starts no more work).
bool onStoppedWork();

} // namespace platform::shell

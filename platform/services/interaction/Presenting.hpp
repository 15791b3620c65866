#pragma once

#include "platform/shell/Plugin.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>

namespace platform::services {

// The top-most controller presented over the shell (the shell itself when none).
std::shared_ptr<ui::ViewController> topController(const loopview::Plugin& plugin);

// Presents `controller` over the top-most one.
void present(const loopview::Plugin& plugin, const std::shared_ptr<ui::ViewController>& controller);

} // namespace platform::services

#pragma once

#include <string>

namespace platform::gtk::console {

// Page world, top document only: reports console.log/info/warn/error/debug,
// uncaught exceptions, unhandled promise rejections and scripts that fail to
// load as bridge::kConsoleName messages, {level, text, source?, line?,
// column?}, through the relay of BridgeScripts.hpp, which adds the sending
// document's address and whether it is the top one.
std::string pageWorldSource();

} // namespace platform::gtk::console

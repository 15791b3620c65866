#pragma once

#include "platform/ui/Color.hpp"

#include <string_view>

namespace app {

// The colour of the top strip from its hexadecimal text: trimmed, every "#"
// removed, then read as a hexadecimal number (0xRRGGBB; higher bits ignored,
// no digits read as black). Alpha is always 1.
platform::ui::Color stripColorFromHexString(std::string_view text);

} // namespace app

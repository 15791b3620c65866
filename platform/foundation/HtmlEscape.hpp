#pragma once

#include <string>
#include <string_view>

namespace platform {

// Text made safe to stand in HTML content or a double-quoted attribute.
std::string escapeHtml(std::string_view text);

} // namespace platform

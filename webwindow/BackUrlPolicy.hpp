#pragma once

#include <string_view>

namespace app {

// Whether a navigation's host is the window's back URL: whole-text equality of
// Unicode texts, canonically equivalent forms counting as equal. No trimming,
// no case folding, and backUrl is not parsed as an address.
bool hostMatchesBackUrl(std::string_view host, std::string_view backUrl);

} // namespace app

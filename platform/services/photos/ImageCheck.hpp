#pragma once

#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::services {

// The most pixels an image handed to the app may have (8000 x 8000): its
// check decodes it whole, at four bytes a pixel.
inline constexpr std::uint64_t kMaxImagePixels = 64'000'000;

// Whether `bytes` decode whole as an image of `kind` ("png" or "jpg"); the
// error says why not. An image of more than kMaxImagePixels is stopped once
// its header is read, before anything is allocated for it.
Result<void> checkImageDecodes(std::string_view bytes, const std::string& kind);

// Whether `name` may name a file a user will see: valid UTF-8 without control
// characters (C0, DEL, C1) or the invisible marks that turn the text's
// direction (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069),
// which could show "gnp.exe" for a name ending in ".png".
bool showableName(std::string_view name);

} // namespace platform::services

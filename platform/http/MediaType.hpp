#pragma once

#include <string>
#include <string_view>

namespace platform::http {

// The media type for a file name, from its extension (lower-cased): "css" is
// "text/css", other extensions come from GLib's content-type registry, and
// no extension or an unknown one gives "application/octet-stream". The type
// is lower-cased up to the first ";".
std::string mediaTypeForFileName(std::string_view fileName);

} // namespace platform::http

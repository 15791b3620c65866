#pragma once

#include "platform/foundation/Result.hpp"
#include "platform/foundation/FileManager.hpp"

#include <boost/json/value.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace app {

// The version files (version.json) of the packaged and the staged content.

// The file's JSON, a leading UTF-8 byte-order mark skipped (many editors and
// tools write one; JSON readers skip it).
platform::Result<boost::json::value> parseVersionFile(std::string_view bytes);

// The parsed version file at `path`; the error says what is wrong when it is
// missing, cannot be read or is not JSON.
platform::Result<boost::json::value> readVersionFile(platform::FileManager& fileManager, const std::string& path);

// The `version` text of a parsed version file. A file without a text member
// `version` (member missing, not text, or a top level that is not an object)
// has no version, and no version orders below every version text: a packaged
// side without one never leads to a copy, while a staged side without one is
// replaced by a packaged side that has one. Either way the app goes on and the
// server starts.
std::optional<std::string> versionText(const boost::json::value& file);

// Whether the packaged version is numerically greater than the staged one.
bool packagedIsNewer(const std::optional<std::string>& packaged, const std::optional<std::string>& staged);

} // namespace app

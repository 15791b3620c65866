#pragma once

#include <boost/json/value.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace platform::services {

// The document event dropped files reach the page as.
inline constexpr const char* kFileDropEvent = "filedrop";
// At most this many items of one drop are granted and named; one line says
// when more were left out.
inline constexpr std::size_t kMaxDroppedItems = 1024;

// Grants the page the dropped items (absolute local paths) under the picked
// base, as a file dialog's answer does, and gives the event's detail:
// {items: [{path, name, base: "picked"}]}. A folder is granted with what
// lies below it. Paths that are not absolute are left out.
boost::json::value grantDroppedFiles(const std::vector<std::string>& paths);

// The script that fires the event at the page.
std::string fileDropEventScript(const boost::json::value& detail);

} // namespace platform::services

#pragma once

#include <optional>
#include <string>

namespace platform::http {

// The listing page of a folder: regular files and folders (not symbolic
// links, not hidden), in file-browser order, each a link with its name
// percent-escaped. Absent when the folder cannot be read. The descriptor
// stays the caller's.
std::optional<std::string> directoryListingPage(int directoryFd);

} // namespace platform::http

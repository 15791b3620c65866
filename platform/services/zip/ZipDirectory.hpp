#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::services {

// One entry of a zip archive's central directory as its writer recorded it.
struct ZipDirectoryEntry {
    std::string name;
    std::uint32_t unixMode = 0;  // the Unix st_mode; 0 when the writer was not a Unix one
};

// The central directory of the zip archive open as `fd`, read directly:
// libarchive's reader passes some Unix file types on as regular files (a
// pipe is extracted as an empty file), so the types are judged from here.
// nullopt when no central directory is found (the archive reader then says
// what is wrong) or when it holds more than `maxEntries`.
std::optional<std::vector<ZipDirectoryEntry>> readZipDirectory(int fd, std::uint64_t maxEntries);

// Whether a Unix mode names something other than a file, folder or link.
bool isSpecialUnixType(std::uint32_t mode);

} // namespace platform::services

#pragma once

#include "platform/foundation/Result.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Writes `text` as the whole file `folder`/`name` (the user's alone): the
// folder made (0700) when missing, a work file beside the target (0600)
// written, flushed to the disk, renamed over it, and the folder flushed. A
// kill or a crash of the machine at any moment leaves the old file or the
// whole new one, never part of one, and the new one is on the disk when this
// returns. One writer per file at a time: a work file a killed run left is
// taken over. Links are not followed.
Result<void> writeFileDurably(const std::string& folder, const std::string& name, std::string_view text);

// The whole regular file at `path` when it holds at most `limit` bytes; else
// nullopt with errno (ENOENT: missing, EFBIG: larger, EINVAL: no regular file).
std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit);

} // namespace platform

#pragma once

#include "platform/foundation/Error.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// What the app keeps for a user (logins, cookies, stored pages, caches) is
// theirs alone: folders 0700, files 0600 at most.
inline constexpr unsigned kPrivateFileCreationMask = 077;

// A folder made by an older build or under a wide umask may still let
// others in. When `path` itself grants group or others any access, its mode
// and that of every folder and file below it lose the group and other bits
// (links are left alone, and so are items of other owners; folders nested
// deeper than a few hundred levels stay as they are, out of reach behind the
// tightened ones). A folder that grants nothing to others is not walked:
// what the app made inside it since made it private already. Returns the
// number of items changed, 0 when `path` is missing; `error` names the first
// item that could not be changed.
std::size_t tightenPrivateFolder(const std::string& path, std::optional<Error>& error);

} // namespace platform

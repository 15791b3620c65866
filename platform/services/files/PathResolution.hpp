#pragma once

#include "platform/foundation/FileDescriptor.hpp"
#include "platform/foundation/Result.hpp"

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace platform::services {

inline constexpr std::size_t kMaxPathBytes = 4096;
inline constexpr std::size_t kMaxNameBytes = 255;

// A path a page or an archive gave, checked before any file is touched:
// relative, no ".." name, no NUL, at most kMaxPathBytes and kMaxNameBytes per
// name. "." names and repeated or trailing '/' drop out. The result is
// "a/b/c", or "" (the folder itself) only when allowEmpty; nullopt when refused.
std::optional<std::string> normalizeRelativePath(std::string_view path, bool allowEmpty = false);

// Opens `relative` (normalised) below the folder `root`, following symbolic
// links only while they stay below it: relative ones, and absolute ones that
// name a place below the real path of `root`. Without openat2 in the
// kernel, every name is opened with O_NOFOLLOW instead, so no link is
// followed at all.
// -1 with errno: EXDEV or ELOOP for a way out, else the open's own.
int openBelow(int root, const std::string& relative, int flags, mode_t mode = 0);

// The folder holding the last name of `relative` (normalised, not empty),
// opened below `root`, and that name: what the *at(2) calls that create,
// rename or remove take, so they act on the name itself and never through a
// link there. A failure is a fileError (FileStore.hpp) with openBelow's errno.
struct ParentAndName {
    FileDescriptor parent;
    std::string name;
};
Result<ParentAndName> openParentBelow(int root, const std::string& relative);

} // namespace platform::services

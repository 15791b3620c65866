#pragma once

#include <string_view>

namespace platform::services {

// Whether a symbolic link about to be made at `entryPath` (normalised,
// relative to the folder `root`) with the text `target` resolves below
// `root`, judged by what is on disk there: the links made so far are
// followed, so a link whose text stays inside on paper but climbs out
// through another link ("b" -> "..", then "b/../x") is refused. A ".." after
// a name that does not exist yet is refused too, since a later entry could
// make that name a link. Absolute texts never pass.
bool linkResolvesInside(int root, std::string_view entryPath, std::string_view target);

} // namespace platform::services

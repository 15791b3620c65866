/*
 * Judges archive names and link texts as strings alone, without looking at the disk.
 */
#include "platform/services/zip/ArchiveEntryName.hpp"

#include "platform/services/files/PathResolution.hpp"

#include <vector>

namespace platform::services {

std::optional<std::string> archiveEntryPath(std::string_view name) {
    std::string slashed(name);
    for (char& c : slashed)
        if (c == '\\') c = '/';
    return normalizeRelativePath(slashed, false);
}

// Walks the target name by name and keeps count of the depth below the target folder.
bool linkStaysInside(std::string_view entryPath, std::string_view target) {
    if (target.empty() || target.front() == '/' || target.front() == '\\') return false;
    if (target.size() > kMaxPathBytes || target.find('\0') != std::string_view::npos) return false;
    // Depth of the link's own folder, then every name of the target in turn.
    std::size_t depth = 0;
    // One slash for each folder above the link: "a/b/link" starts at depth 2, so "../../x" passes
    // and "../../../x" fails.
    for (char c : entryPath)
        if (c == '/') ++depth;
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = target.size();
        const std::string_view part = target.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // Checked at every step, so "../a" from depth 0 fails although it would come down
            // again.
            if (depth == 0) return false;
            --depth;
        } else {
            ++depth;
        }
    }
    return true;
}

} // namespace platform::services

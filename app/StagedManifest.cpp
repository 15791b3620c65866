/*
 * Describes a folder's regular files by path, size and modification time, and stores or loads that
 * text so two states can be compared as strings. File contents are not read for it.
 */
#include "app/StagedManifest.hpp"

#include "platform/foundation/FileManager.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace app {

namespace fs = std::filesystem;

std::string manifestOfFolder(const std::string& folder) {
    std::vector<std::string> lines;
    // An error while walking ends the loop, and the lines gathered so far make the result.
    std::error_code ec;
    // Links are not followed: staging copies them as links.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statError;
        // is_regular_file looks through a link to its target, so links need their own test.
        if (!it->is_regular_file(statError) || it->is_symlink(statError)) continue;
        const auto size = it->file_size(statError);
        const auto time = it->last_write_time(statError);
        if (statError) continue;
        lines.push_back(fs::relative(it->path(), folder, statError).string() + "\t" + std::to_string(size) + "\t" +
                        std::to_string(time.time_since_epoch().count()) + "\n");
    }
    // Directory iteration has no set order; sorting gives equal folders equal text.
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const auto& line : lines) out += line;
    return out;
}

std::optional<std::string> readManifest(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    if (file.bad()) return std::nullopt;
    // An empty file gives an empty manifest, not nullopt.
    return text.str();
}

void writeManifest(const std::string& path, const std::string& manifest) {
    // Best effort: without it, a rebuilt folder of the same version is not told apart.
    (void)platform::FileManager::defaultManager()->createFileAtPath(path, manifest);
}

} // namespace app

/*
 * Takes a version file from bytes to JSON to an optional version text, and compares two such
 * texts. A failed read or parse is an error, while valid JSON without a text version is just an
 * empty optional.
 */
#include "app/VersionFile.hpp"

#include "platform/foundation/Json.hpp"
#include "platform/foundation/NumericCompare.hpp"

#include <cerrno>

namespace app {

platform::Result<boost::json::value> parseVersionFile(std::string_view bytes) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return platform::parseJson(bytes);
}

platform::Result<boost::json::value> readVersionFile(platform::FileManager& fileManager, const std::string& path) {
    auto bytes = fileManager.contentsAtPath(path);
    if (!bytes) {
        // Asked only once the read has failed, to choose between the two errors.
        const bool exists = fileManager.fileExistsAtPath(path);
        return platform::Error("VersionFile", exists ? EIO : ENOENT,
                               exists ? "the file cannot be read" : "the file is missing");
    }
    return parseVersionFile(*bytes);
}

std::optional<std::string> versionText(const boost::json::value& file) {
    const auto* object = file.if_object();
    if (!object) return std::nullopt;
    const auto* member = object->if_contains("version");
    if (!member || !member->is_string()) return std::nullopt;
    return std::string(member->get_string());
}

bool packagedIsNewer(const std::optional<std::string>& packaged, const std::optional<std::string>& staged) {
    // Tested before the staged side, so with both missing the answer is false and nothing counts
    // as newer.
    if (!packaged) return false;
    if (!staged) return true;
    return platform::compareNumeric(*packaged, *staged) == platform::ComparisonResult::OrderedDescending;
}

} // namespace app

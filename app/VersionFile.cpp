#include "app/VersionFile.hpp"

#include "platform/foundation/Json.hpp"
#include "platform/foundation/NumericCompare.hpp"

std::optional<boost::json::value> parseVersionFile(std::string_view bytes, std::optional<platform::Error>& error) {
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return platform::parseJson(bytes, error);
}

std::optional<boost::json::value> readVersionFile(platform::FileManager& fileManager, const std::string& path,
                                                  std::string& why) {
    auto bytes = fileManager.contentsAtPath(path);
    if (!bytes) {
        why = fileManager.fileExistsAtPath(path) ? "the file cannot be read" : "the file is missing";
        return std::nullopt;
    }
    std::optional<platform::Error> error;
    auto parsed = parseVersionFile(*bytes, error);
    if (error || !parsed) {
        why = error ? error->localizedDescription() : "the file is not JSON";
        return std::nullopt;
    }
    return parsed;
}

std::optional<std::string> versionText(const boost::json::value& file) {
    const auto* object = file.if_object();
    if (!object) return std::nullopt;
    const auto* member = object->if_contains("version");
    if (!member || !member->is_string()) return std::nullopt;
    return std::string(member->get_string());
}

bool packagedIsNewer(const std::optional<std::string>& packaged, const std::optional<std::string>& staged) {
    if (!packaged) return false;
    if (!staged) return true;
    return platform::compareNumeric(*packaged, *staged) == platform::ComparisonResult::OrderedDescending;
}

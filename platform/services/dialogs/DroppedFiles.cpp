/*
 * Turns the paths of a drop into grants and into the event detail that tells the page about them,
 * then builds the script that delivers it. Granting comes first, so the page can use a path as
 * soon as it learns of it.
 */
#include "platform/services/dialogs/DroppedFiles.hpp"

#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/services/files/FileServicePlugin.hpp"
#include "platform/services/files/PickedItems.hpp"
#include "platform/shell/ScriptBridge.hpp"

#include <boost/json.hpp>

#include <sys/stat.h>

namespace platform::services {

namespace json = boost::json;

json::value grantDroppedFiles(const std::vector<std::string>& paths) {
    json::array items;
    for (const auto& path : paths) {
        if (path.empty() || path.front() != '/') continue;
        // Counts accepted items, so skipped relative paths do not use up the limit.
        if (items.size() == kMaxDroppedItems) {
            log::system("A drop named more than " + std::to_string(kMaxDroppedItems) +
                        " items; the page gets the first ones.");
            break;
        }
        struct stat info {};
        // stat follows symbolic links, so a link to a folder is granted as a folder.
        const bool folder = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        PickedItems::shared().add(path, folder);
        const auto slash = path.find_last_of('/');
        // For /a/b.txt the last slash is at 2, so the name is b.txt.
        items.push_back(json::object{{"path", path}, {"name", path.substr(slash + 1)}, {"base", kPickedBase}});
    }
    return json::object{{"items", std::move(items)}};
}

std::string fileDropEventScript(const json::value& detail) {
    // Both as JSON, so no name can end the string or the statement.
    return std::string(shell::kDocumentEventFunction) + "(" + serializeJson(json::string(kFileDropEvent)) + ", " +
           serializeJson(detail) + ");";
}

} // namespace platform::services

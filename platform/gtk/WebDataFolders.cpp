/*
 * Makes the two folders in turn and stops at the first failure; one made before it stays.
 */
#include "platform/gtk/WebDataFolders.hpp"

#include "platform/foundation/Log.hpp"

#include <glib.h>

#include <cerrno>

namespace platform::gtk {

bool makeWebDataFolders(const std::string& dataDirectory, const std::string& cacheDirectory) {
    for (const std::string* folder : {&dataDirectory, &cacheDirectory}) {
        if (folder->empty()) continue;
        // A folder that already exists counts as success and keeps its mode.
        if (g_mkdir_with_parents(folder->c_str(), 0700) == 0) continue;
        // Copied at once, since the calls that follow may change errno.
        const int error = errno;
        log::system(log::format("Cannot make the web engine's folder %@: %@; this run keeps what pages store in "
                                "memory only.",
                                {*folder, g_strerror(error)}));
        return false;
    }
    return true;
}

} // namespace platform::gtk

/*
 * Limits what other users can reach, both for files still to be made and for those already on
 * disk. The creation mask affects only what is created after it is set, so existing folders are
 * gathered by privateFoldersOf and handed to tightenPrivateFolders. The inspector variables are
 * dropped from this process's own environment, which the processes it starts later inherit.
 */
#include "app/StartupSafety.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/foundation/PrivateFolder.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

namespace app {

void makeNewFilesPrivate() { ::umask(platform::kPrivateFileCreationMask); }

std::vector<std::string> removeRemoteInspectorVariables(const CommandLineOptions& options) {
    std::vector<std::string> removed;
    if (options.inspect || options.automation) return removed;
    for (const char* name : {"WEBKIT_INSPECTOR_SERVER", "WEBKIT_INSPECTOR_HTTP_SERVER"}) {
        // A variable set to an empty value still counts as set and is removed.
        if (!std::getenv(name)) continue;
        ::unsetenv(name);
        removed.emplace_back(name);
    }
    if (!removed.empty()) {
        std::string names;
        for (const auto& name : removed) names += (names.empty() ? "" : " and ") + name;
        platform::log::system(platform::log::format(
            "Ignoring %@ from the environment: a remote inspector would let any local user drive the app "
            "(--inspect keeps it).",
            {names}));
    }
    return removed;
}

std::vector<std::string> privateFoldersOf(const platform::AppFolders& folders, const std::string& appId) {
    std::vector<std::string> out;
    for (const auto& folder :
         {folders.library, platform::defaultLibraryDirectory(appId), platform::defaultCacheDirectory(appId),
          platform::appConfigDirectory(appId)}) {
        // The search keeps the first occurrence, so a library folder equal to one of the defaults
        // is handled and reported once.
        if (!folder.empty() && std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(folder);
    }
    return out;
}

void tightenPrivateFolders(const std::vector<std::string>& folders) {
    namespace log = platform::log;
    std::size_t changed = 0;
    std::string tightened;
    for (const auto& folder : folders) {
        std::optional<platform::Error> error;
        const std::size_t count = platform::tightenPrivateFolder(folder, error);
        // Count and error are looked at separately: a folder that reports both is added to the
        // total and also gets its own failure line.
        if (count) {
            changed += count;
            tightened += (tightened.empty() ? "" : ", ") + folder;
        }
        if (error)
            log::system(log::format("Cannot make %@ private to this user: %@", {folder, error->localizedDescription()}));
    }
    if (changed)
        log::system(log::format("Other users could read the app's files: made %@ private to this user in %@.",
                                {std::to_string(changed) + (changed == 1 ? " item" : " items"), tightened}));
}

} // namespace app

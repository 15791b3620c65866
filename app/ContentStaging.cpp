// Staging of the packaged web content into the per-user content directory.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unistd.h>

#include "app/AppDelegate.hpp"
#include "app/StagedManifest.hpp"
#include "app/VersionFile.hpp"
#include "platform/foundation/FileManager.hpp"
#include "platform/foundation/FolderLock.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"

namespace app {

namespace {

using platform::log::format;

// How long a launch waits for another one staging into the same folder.
// A copy is made beside the target as ".<name>.staging-<pid>-<6 hex digits>"
// and renamed into place, so that the target is always a whole tree. The
// fallback of the swap parks the old tree at that name plus ".old".
std::string stagingPrefix(const std::string& target) {
    return "." + platform::lastPathComponent(target) + ".staging-";
}

std::string newStagingPath(const std::string& target) {
    std::random_device random;
    std::uniform_int_distribution<unsigned> digits(0, 0xFFFFFF);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%06x", digits(random));
    return platform::appendingPathComponent(platform::deletingLastPathComponent(target),
                                            stagingPrefix(target) + std::to_string(getpid()) + "-" + suffix);
}

// The process id in a name newStagingPath() made (with or without ".old"),
// else nullopt: anything else beside the content directory is not ours.
std::optional<pid_t> stagingOwner(std::string_view name, const std::string& prefix) {
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    if (name.ends_with(".old")) name.remove_suffix(4);
    auto dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() - dash - 1 != 6) return std::nullopt;
    pid_t pid = 0;
    for (char c : name.substr(0, dash)) {
        if (c < '0' || c > '9') return std::nullopt;
        pid = pid * 10 + (c - '0');
    }
    for (char c : name.substr(dash + 1)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    return pid;
}

bool processIsGone(pid_t pid) { return pid <= 0 || (::kill(pid, 0) != 0 && errno == ESRCH); }

// Removes what killed copies left. Holding the folder's lock, every copy
// there is over; without it, only those whose process has gone are.
void removeStaleStagingFolders(const std::string& target, platform::FileManager& fileManager, bool locked) {
    auto parent = platform::deletingLastPathComponent(target);
    auto prefix = stagingPrefix(target);
    auto names = fileManager.contentsOfDirectoryAtPath(parent);
    if (!names) return;  // no parent yet: nothing to clean
    for (const auto& name : *names) {
        auto owner = stagingOwner(name, prefix);
        if (owner && (locked || processIsGone(*owner)))  // one that stays is tried again next launch
            static_cast<void>(fileManager.removeItemAtPath(platform::appendingPathComponent(parent, name)));
    }
}

// Serialises launches staging into one Library folder: a second launch waits
// for the first one's copy instead of racing it. The parent folder is made
// here when missing so there is something to lock; if that fails, the copy
// procedure tries again and reports it.
platform::FolderLock lockStagingFolder(const std::string& parent, std::chrono::milliseconds patience,
                                       platform::FileManager& fileManager) {
    if (!fileManager.fileExistsAtPath(parent)) {
        if (!fileManager.createDirectoryAtPath(parent, true)) return {};
    }
    auto lock = platform::FolderLock::acquire(parent, patience);
    if (lock) return std::move(*lock);
    // Other failures (no folder there, no locks on this file system) show up
    // again, and are reported, where staging writes.
    if (lock.error().code() == EWOULDBLOCK)
        platform::log::system(format("Another launch is still staging; going on without waiting: %@",
                                     {lock.error().localizedDescription()}));
    return {};
}

// Beside NoCloud/, outside what the server serves.
std::string manifestPath(const std::string& target) {
    return platform::appendingPathComponent(platform::deletingLastPathComponent(platform::deletingLastPathComponent(target)),
                                            ".staged-www.manifest");
}

bool isDirectory(platform::FileManager& fileManager, const std::string& path) {
    bool directory = false;
    return fileManager.fileExistsAtPath(path, directory) && directory;
}

} // namespace

std::shared_ptr<platform::FileManager> AppDelegate::fileManager() const {
    return fileManager_ ? fileManager_ : platform::FileManager::defaultManager();
}

void AppDelegate::setupAndServeWebContent() {
    using platform::appendingPathComponent;
    const std::string contentPath =
        appendingPathComponent(appendingPathComponent(folders.library, "NoCloud"), "www");
    const std::string packagedPath = appendingPathComponent(folders.bundle, "www");
    auto manager = fileManager();
    auto& fm = *manager;

    {
        auto lock = lockStagingFolder(platform::deletingLastPathComponent(contentPath), stagingLockPatience_, fm);
        removeStaleStagingFolders(contentPath, fm, lock.held());

        if (!isDirectory(fm, contentPath)) {
            copyBundleWWWFolder(packagedPath, contentPath, fm);
        } else {
            // The packaged side first: without its version there is nothing
            // to compare with, and the staged copy stays. A staged copy whose
            // version cannot be read is out of date: keeping it would keep
            // every later update out.
            const auto packagedFile = appendingPathComponent(packagedPath, "version.json");
            const auto stagedFile = appendingPathComponent(contentPath, "version.json");
            auto packaged = readVersionFile(fm, packagedFile);
            if (!packaged) {
                platform::log::system(format("Error reading version.json at %@: %@; the staged content is kept.",
                                             {packagedFile, packaged.error().localizedDescription()}));
            } else if (auto staged = readVersionFile(fm, stagedFile); !staged) {
                platform::log::system(format("Error reading version.json at %@: %@; staging the packaged content again.",
                                             {stagedFile, staged.error().localizedDescription()}));
                copyBundleWWWFolder(packagedPath, contentPath, fm);
            } else if (packagedIsNewer(versionText(*packaged), versionText(*staged))) {
                copyBundleWWWFolder(packagedPath, contentPath, fm);
            } else {
                platform::log::system("'www' folder in target is up-to-date.");
                if (auto stored = readManifest(manifestPath(contentPath));
                    stored && *stored != manifestOfFolder(packagedPath))
                    platform::log::system(format(
                        "The packaged 'www' folder differs from the staged copy of the same version %@ (files "
                        "changed since it was staged), which is served: raise the version in %@ to stage it, or run "
                        "with --dev %@ to serve the folder as it is.",
                        {versionText(*packaged).value_or("?"), packagedFile, packagedPath}));
            }
        }
    }

    // A Library folder that cannot be written (read-only, full, a file in the
    // way) leaves no content directory on a first launch; serving that would
    // answer 404 to everything, so the packaged content is served as it is.
    if (!isDirectory(fm, contentPath)) {
        platform::log::system(format("No content directory at %@: serving the packaged 'www' folder (read-only).",
                                     {contentPath}));
        startLocalWebServerWithContentPath(packagedPath);
        return;
    }
    startLocalWebServerWithContentPath(contentPath);
}

void AppDelegate::copyBundleWWWFolder(const std::string& source, const std::string& target,
                                      platform::FileManager& fileManager) {
    const std::string parent = platform::deletingLastPathComponent(target);
    if (!fileManager.fileExistsAtPath(parent)) {
        if (auto made = fileManager.createDirectoryAtPath(parent, true); !made) {
            platform::log::system(format("Error creating NoCloud directory: %@", {made.error().localizedDescription()}));
            return;
        }
    }

    // Copy beside the target, then swap it in: a copy that fails part-way leaves
    // the previous content directory as it was instead of a tree without a
    // version file, which no later launch would ever replace.
    const std::string staging = newStagingPath(target);
    // Taken before the copy: a change made while it runs shows next time.
    const std::string manifest = manifestOfFolder(source);
    auto copied = fileManager.copyItemAtPath(source, staging);
    if (copied) copied = fileManager.replaceItemAtPath(target, staging);
    if (!copied) {
        static_cast<void>(fileManager.removeItemAtPath(staging)); // whatever part of the copy was made
        platform::log::system(format("Error copying www folder: %@", {copied.error().localizedDescription()}));
        return;
    }
    contentReplaced_ = true;
    writeManifest(manifestPath(target), manifest);
    platform::log::system(format("Successfully copied 'www' folder to %@", {target}));
}

} // namespace app

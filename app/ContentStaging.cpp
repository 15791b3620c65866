// Staging of the packaged web content into the per-user content directory.

#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>

#include <boost/json/value.hpp>

#include "app/AppDelegate.hpp"
#include "platform/foundation/FileManager.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/NumericCompare.hpp"
#include "platform/foundation/Paths.hpp"

namespace {

using platform::log::format;

// A copy is made beside the target under this prefix and renamed into place, so
// that the target is always a whole tree. Left-overs of a killed copy carry it too.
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

void removeStaleStagingFolders(const std::string& target, platform::FileManager& fileManager) {
    auto parent = platform::deletingLastPathComponent(target);
    auto prefix = stagingPrefix(target);
    std::optional<platform::Error> listError; // no parent yet: nothing to clean
    for (const auto& name : fileManager.contentsOfDirectoryAtPath(parent, listError)) {
        if (name.starts_with(prefix)) fileManager.removeItemAtPath(platform::appendingPathComponent(parent, name));
    }
}

// The `version` text of a parsed version file. A file without a text member
// `version` (member missing, not text, or a top level that is not an object)
// has no version, and no version orders below every version text: a packaged
// side without one never leads to a copy, while a staged side without one is
// replaced by a packaged side that has one. Either way the app goes on and the
// server starts.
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

    removeStaleStagingFolders(contentPath, fm);

    bool isDirectory = false;
    if (!fm.fileExistsAtPath(contentPath, isDirectory) || !isDirectory) {
        copyBundleWWWFolder(packagedPath, contentPath, fm);
    } else {
        auto packagedBytes = fm.contentsAtPath(appendingPathComponent(packagedPath, "version.json"));
        auto stagedBytes = fm.contentsAtPath(appendingPathComponent(contentPath, "version.json"));
        if (packagedBytes && stagedBytes) {
            std::optional<platform::Error> error;
            auto packaged = platform::parseJson(*packagedBytes, error);
            auto staged = platform::parseJson(*stagedBytes, error);
            if (error) {
                platform::log::system(format("Error reading version.json: %@", {error->localizedDescription()}));
            } else if (packaged && staged && packagedIsNewer(versionText(*packaged), versionText(*staged))) {
                copyBundleWWWFolder(packagedPath, contentPath, fm);
            } else {
                platform::log::system("'www' folder in target is up-to-date.");
            }
        }
    }

    startLocalWebServerWithContentPath(contentPath);
}

void AppDelegate::copyBundleWWWFolder(const std::string& source, const std::string& target,
                                      platform::FileManager& fileManager) {
    const std::string parent = platform::deletingLastPathComponent(target);
    if (!fileManager.fileExistsAtPath(parent)) {
        if (auto error = fileManager.createDirectoryAtPath(parent, true)) {
            platform::log::system(format("Error creating NoCloud directory: %@", {error->localizedDescription()}));
            return;
        }
    }

    // Copy beside the target, then swap it in: a copy that fails part-way leaves
    // the previous content directory as it was instead of a tree without a
    // version file, which no later launch would ever replace.
    const std::string staging = newStagingPath(target);
    auto error = fileManager.copyItemAtPath(source, staging);
    if (!error) error = fileManager.replaceItemAtPath(target, staging);
    if (error) {
        fileManager.removeItemAtPath(staging); // whatever part of the copy was made
        platform::log::system(format("Error copying www folder: %@", {error->localizedDescription()}));
        return;
    }
    platform::log::system(format("Successfully copied 'www' folder to %@", {target}));
}

/*
 * Turns the base key and path of a page's call into an opened folder and a checked path, and errno
 * values into the text a call is rejected with. readBasePath checks the key, then the grant, then
 * the path, and opens the folder last; the picked base branches off to readPickedPath, which asks
 * PickedItems instead. Both reject the call themselves before they return nullopt, so a caller has
 * only to stop. The app id and Library folder found here decide where the other bases lie.
 */
#include "platform/services/files/FileServicePlugin.hpp"

#include "platform/foundation/Paths.hpp"
#include "platform/services/PluginGrants.hpp"
#include "platform/services/device/AppInfoService.hpp"
#include "platform/services/files/FileStore.hpp"
#include "platform/services/files/PathResolution.hpp"
#include "platform/services/files/PickedItems.hpp"
#include "platform/shell/ApplicationMain.hpp"
#include "platform/shell/GrantAudit.hpp"
#include "platform/shell/ShellAppDelegate.hpp"

#include <fcntl.h>
#include <glib.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform::services {

std::string storageAppId(const loopview::Plugin& plugin) {
    // The one place the file services learn the app id.
    std::string id = appIdOf(plugin);
    // The id becomes a folder name in baseFolderPath: "a/b" would add a level, ".." would climb
    // out of the parent, and a NUL would end the path early in the system calls.
    const bool safe = !id.empty() && id.size() <= 200 && id.find('/') == std::string::npos && id != "." &&
                      id != ".." && id.find('\0') == std::string::npos;
    return safe ? id : "loopview";
}

std::string storageLibrary(const loopview::Plugin& plugin) {
    auto delegate = shell::currentAppDelegate();
    if (!delegate || delegate->folders.library.empty()) return {};
    const std::string& library = delegate->folders.library;
    // The default folder is reported as empty because baseFolderPath takes a non-empty library as
    // the user's choice and would then put the caches inside it, not under the cache home.
    return library == defaultLibraryDirectory(storageAppId(plugin)) ? std::string() : library;
}

std::string describeFileError(int error) {
    switch (error) {
    case ENOENT: return "not found";
    case ENOSPC:
    case EDQUOT: return "no space left";
    case EACCES:
    case EPERM:
    case EROFS: return "not allowed";
    case EXDEV:
    case ELOOP: return "not allowed: it leads outside its base folder";
    case EEXIST: return "already exists";
    case ENOTEMPTY: return "folder not empty";
    case ENOTDIR: return "not a folder";
    case EISDIR: return "is a folder";
    // The limit is a whole number of MiB, so the shift loses nothing: 32 << 20 bytes reads as 32.
    case EFBIG: return "too large: at most " + std::to_string(kMaxFileBytesPerCall >> 20) + " MiB per call";
    case ENAMETOOLONG: return "name too long";
    default: return std::strerror(error);
    }
}

Error fileError(int error) { return Error("Files", error, describeFileError(error)); }

Result<void> fileResult(int error) {
    if (error) return fileError(error);
    return {};
}

std::optional<std::string> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // Checked by hand first, since g_base64_decode skips characters outside the alphabet instead
    // of failing on them.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                            c == '/';
        // A "=" counts in the last two places, and the one before last needs another after it:
        // "QQ==" and "QUI=" pass, while "QQ=A" and "Q===" do not.
        const bool padding = c == '=' && i + 2 >= text.size() && (i + 1 == text.size() || text[i + 1] == '=');
        if (!letter && !padding) return std::nullopt;
    }
    if (text.empty()) return std::string();
    // The decoder wants a terminated string, which a string_view need not be.
    const std::string copy(text);
    gsize length = 0;
    std::unique_ptr<guchar, decltype(&g_free)> bytes(g_base64_decode(copy.c_str(), &length), &g_free);
    return std::string(reinterpret_cast<const char*>(bytes.get()), length);
}

std::optional<BasePath> FileServicePlugin::readBasePath(const loopview::Call& call, std::size_t index, BaseUse use,
                                                        bool allowEmpty, std::optional<std::string> fallbackPath) {
    // Built once, on a copy of baseKeys(), so the picked base is a valid choice here without
    // becoming a folder that openBaseFolder knows.
    static const std::vector<std::string> choices = [] {
        auto keys = baseKeys();
        keys.push_back(kPickedBase);
        return keys;
    }();
    auto base = call.choice(index, index == 0 ? "The base folder" : "The target base folder", choices);
    if (!base) return std::nullopt;
    // Before the folder is opened: opening makes it.
    if (!shell::enforceGrant(grantsOf(*this).decideBase(call.service(), call.action(), *base, use == BaseUse::Write),
                             call))
        return std::nullopt;
    auto path = call.text(index + 1, index == 0 ? "The path" : "The target path", std::move(fallbackPath));
    if (!path) return std::nullopt;
    // Picked paths are absolute, which normalizeRelativePath refuses, so they have to leave before
    // it.
    if (*base == kPickedBase) return readPickedPath(call, *path, allowEmpty);
    auto normal = normalizeRelativePath(*path, allowEmpty);
    if (!normal) {
        call.reject(*base + ":" + *path +
                            ": not allowed: a path is relative to its base folder, without \"..\" or a leading \"/\".");
        return std::nullopt;
    }
    if (namesWorkItem(*normal)) {
        call.reject(*base + ":" + *path + ": not allowed: names starting with \".lv-\" are the app's own.");
        return std::nullopt;
    }
    BasePath out{*base, *normal, FileDescriptor(openBaseFolder(*base, storageAppId(*this), storageLibrary(*this)))};
    if (!out.root) {
        rejectFile(call, *base + ":", errno);
        return std::nullopt;
    }
    return out;
}

std::optional<BasePath> FileServicePlugin::readPickedPath(const loopview::Call& call, const std::string& path,
                                                          bool allowEmpty) {
    const std::string label = std::string(kPickedBase) + ":" + path;
    auto place = PickedItems::shared().locate(path);
    if (!place) {
        call.reject(label + ": not allowed: the user has not picked it (a picked path is absolute, as the file "
                            "dialog or the drop gave it).");
        return std::nullopt;
    }
    // An empty relative path means the picked folder itself, which a call gets only with
    // `allowEmpty`. Work names are refused here as for the other bases.
    if ((place->relative.empty() && !allowEmpty) || namesWorkItem(place->relative)) {
        call.reject(label + ": not allowed here.");
        return std::nullopt;
    }
    // The file operations work on the relative path below `root`; the page's absolute path is kept
    // beside it so that label() shows the page the path it sent.
    BasePath out{kPickedBase, place->relative,
                 FileDescriptor(::open(place->root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), path,
                 place->root};
    if (!out.root) {
        rejectFile(call, label, errno);
        return std::nullopt;
    }
    return out;
}

void FileServicePlugin::rejectFile(const loopview::Call& call, const std::string& label, int error) {
    rejectFile(call, label, fileError(error));
}

void FileServicePlugin::rejectFile(const loopview::Call& call, const std::string& label,
                                   const Error& error) {
    // A missing a.txt in the data base, for example, reads "data:a.txt: not found."
    call.reject(label + ": " + error.localizedDescription() + ".");
}

} // namespace platform::services

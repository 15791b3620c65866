/*
 * Answers the "Files" actions. The table leads each action name to a public method, and those for
 * reading, writing, moving and copying only pick flags for the shared read, write and transfer.
 * All but basePath first get their base and path through readBasePath, stating whether they read
 * or write; an empty result ends the method at once. They then call a file store function on the
 * opened root and answer with call.resolve, or through rejectFile with the store's error.
 */
#include "platform/services/files/FilesService.hpp"

#include "platform/services/PluginGrants.hpp"
#include "platform/services/files/FileStore.hpp"
#include "platform/services/files/PathResolution.hpp"
#include "platform/shell/GrantAudit.hpp"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform::services {

const loopview::Plugin::ActionTable& FilesService::actions() const {
    static const ActionTable table = {
        action<FilesService>("readText", &FilesService::readText),
        action<FilesService>("readBytes", &FilesService::readBytes),
        action<FilesService>("writeText", &FilesService::writeText),
        action<FilesService>("writeBytes", &FilesService::writeBytes),
        action<FilesService>("appendText", &FilesService::appendText),
        action<FilesService>("appendBytes", &FilesService::appendBytes),
        action<FilesService>("list", &FilesService::list),
        action<FilesService>("stat", &FilesService::stat),
        action<FilesService>("exists", &FilesService::exists),
        action<FilesService>("mkdir", &FilesService::mkdir),
        action<FilesService>("remove", &FilesService::remove),
        action<FilesService>("move", &FilesService::move),
        action<FilesService>("copy", &FilesService::copy),
        action<FilesService>("basePath", &FilesService::basePath),
    };
    return table;
}

void FilesService::readText(const loopview::Call& call) { read(call, false); }
void FilesService::readBytes(const loopview::Call& call) { read(call, true); }
void FilesService::writeText(const loopview::Call& call) { write(call, false, false); }
void FilesService::writeBytes(const loopview::Call& call) { write(call, true, false); }
void FilesService::appendText(const loopview::Call& call) { write(call, false, true); }
void FilesService::appendBytes(const loopview::Call& call) { write(call, true, true); }
void FilesService::move(const loopview::Call& call) { transfer(call, false); }
void FilesService::copy(const loopview::Call& call) { transfer(call, true); }

// Loads the whole file before answering. Bytes travel as base64, so a file holding "Hi!" resolves
// as "SGkh".
void FilesService::read(const loopview::Call& call, bool asBytes) {
    auto at = readBasePath(call, 0, BaseUse::Read);
    if (!at) return;
    auto read = readFile(at->root.get(), at->path);
    if (!read) return rejectFile(call, at->label(), read.error());
    const std::string& content = *read;
    if (asBytes) {
        std::unique_ptr<gchar, decltype(&g_free)> encoded(
            g_base64_encode(reinterpret_cast<const guchar*>(content.data()), content.size()), &g_free);
        return call.resolve(encoded.get());
    }
    // This check also refuses NUL bytes, so content with one must be read through readBytes even
    // if it is otherwise valid UTF-8.
    if (!g_utf8_validate_len(content.data(), content.size(), nullptr))
        return call.reject(at->label() + ": not text (UTF-8); read it with readBytes.");
    call.resolve(boost::json::string(content));
}

void FilesService::write(const loopview::Call& call, bool asBytes, bool append) {
    auto at = readBasePath(call, 0, BaseUse::Write);
    if (!at) return;
    auto given = call.text(2, asBytes ? "The data" : "The text");
    if (!given) return;
    // Decoded before the store is called, so malformed base64 is rejected with the file untouched.
    // Text passes on as it came.
    std::optional<std::string> bytes = asBytes ? decodeBase64(*given) : given;
    if (!bytes) return call.reject("The data must be base64 text.");
    auto written = append ? appendFile(at->root.get(), at->path, *bytes) : writeFile(at->root.get(), at->path, *bytes);
    if (!written) return rejectFile(call, at->label(), written.error());
    call.resolve();
}

void FilesService::list(const loopview::Call& call) {
    // The two extra arguments allow the path to be empty, as listing the base folder itself needs.
    auto at = readBasePath(call, 0, BaseUse::Read, true, std::string());
    if (!at) return;
    auto entries = listFolder(at->root.get(), at->path);
    if (!entries) return rejectFile(call, at->label(), entries.error());
    call.resolve(std::move(*entries));
}

void FilesService::stat(const loopview::Call& call) {
    auto at = readBasePath(call, 0, BaseUse::Read);
    if (!at) return;
    auto item = statItem(at->root.get(), at->path);
    if (!item) return rejectFile(call, at->label(), item.error());
    call.resolve(std::move(*item));
}

void FilesService::exists(const loopview::Call& call) {
    auto at = readBasePath(call, 0, BaseUse::Read);
    if (!at) return;
    auto item = statItem(at->root.get(), at->path);
    // ENOENT and ENOTDIR both mean there is no such item: for "a/b" with a file "a" the answer is
    // false. Another error, such as EACCES, leaves the question open and rejects the call.
    if (!item && item.error().code() != ENOENT && item.error().code() != ENOTDIR)
        return rejectFile(call, at->label(), item.error());
    call.resolve(item.ok());
}

void FilesService::mkdir(const loopview::Call& call) {
    auto at = readBasePath(call, 0, BaseUse::Write);
    if (!at) return;
    auto recursive = call.boolean(2, "The recursive flag", true);
    if (!recursive) return;
    if (auto made = makeFolder(at->root.get(), at->path, *recursive); !made)
        return rejectFile(call, at->label(), made.error());
    call.resolve();
}

void FilesService::remove(const loopview::Call& call) {
    auto at = readBasePath(call, 0, BaseUse::Write);
    if (!at) return;
    // False by default, so a folder with content is only removed when the call asks for it.
    auto recursive = call.boolean(2, "The recursive flag", false);
    if (!recursive) return;
    if (auto removed = removeItem(at->root.get(), at->path, *recursive); !removed)
        return rejectFile(call, at->label(), removed.error());
    call.resolve();
}

void FilesService::transfer(const loopview::Call& call, bool keepSource) {
    // A move takes the item away from its place, so its source needs write access; a copy only
    // reads it.
    auto from = readBasePath(call, 0, keepSource ? BaseUse::Read : BaseUse::Write);
    if (!from) return;
    auto to = readBasePath(call, 2, BaseUse::Write);
    if (!to) return;
    const std::string fromPlace = from->place(), toPlace = to->place();
    // A folder copied into itself would list its own growing copy. The added "/" limits the test
    // to whole names: from "a/b", the target "a/b/c" is refused and "a/bc" is not. Equal places
    // are refused too.
    if (from->base == to->base && (toPlace == fromPlace || toPlace.rfind(fromPlace + "/", 0) == 0))
        return call.reject(to->label() + ": not allowed: it lies inside " + from->label() + ".");
    auto done = keepSource ? copyItem(from->root.get(), from->path, to->root.get(), to->path)
                           : moveItem(from->root.get(), from->path, to->root.get(), to->path);
    // EEXIST concerns only the target, so the message names just that; other errors may come from
    // either side and name both.
    if (!done)
        return rejectFile(call, done.error().code() == EEXIST ? to->label() : from->label() + " -> " + to->label(),
                          done.error());
    call.resolve();
}

void FilesService::basePath(const loopview::Call& call) {
    auto base = call.choice(0, "The base folder", baseKeys());
    if (!base) return;
    // No path is given here, so readBasePath is not used and the grant is checked directly, before
    // the folder's path is handed out.
    if (!shell::enforceGrant(grantsOf(*this).decideBase(call.service(), call.action(), *base, false), call)) return;
    call.resolve(boost::json::string(baseFolderPath(*base, storageAppId(*this), storageLibrary(*this))));
}

} // namespace platform::services

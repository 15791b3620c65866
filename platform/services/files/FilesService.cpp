#include "platform/services/files/FilesService.hpp"

#include "platform/services/files/FileStore.hpp"
#include "platform/services/files/PathResolution.hpp"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform::services {

const shell::Plugin::ActionTable& FilesService::actions() const {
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

void FilesService::readText(const shell::InvokedUrlCommand& command) { read(command, false); }
void FilesService::readBytes(const shell::InvokedUrlCommand& command) { read(command, true); }
void FilesService::writeText(const shell::InvokedUrlCommand& command) { write(command, false, false); }
void FilesService::writeBytes(const shell::InvokedUrlCommand& command) { write(command, true, false); }
void FilesService::appendText(const shell::InvokedUrlCommand& command) { write(command, false, true); }
void FilesService::appendBytes(const shell::InvokedUrlCommand& command) { write(command, true, true); }
void FilesService::move(const shell::InvokedUrlCommand& command) { transfer(command, false); }
void FilesService::copy(const shell::InvokedUrlCommand& command) { transfer(command, true); }

void FilesService::read(const shell::InvokedUrlCommand& command, bool asBytes) {
    auto at = readBasePath(command, 0);
    if (!at) return;
    auto read = readFile(at->root.get(), at->path);
    if (!read) return rejectFile(command, at->label(), read.error());
    const std::string& content = *read;
    if (asBytes) {
        std::unique_ptr<gchar, decltype(&g_free)> encoded(
            g_base64_encode(reinterpret_cast<const guchar*>(content.data()), content.size()), &g_free);
        return resolve(command, encoded.get());
    }
    if (!g_utf8_validate_len(content.data(), content.size(), nullptr))
        return reject(command, at->label() + ": not text (UTF-8); read it with readBytes.");
    resolve(command, boost::json::string(content));
}

void FilesService::write(const shell::InvokedUrlCommand& command, bool asBytes, bool append) {
    auto at = readBasePath(command, 0);
    if (!at) return;
    auto given = text(command, 2, asBytes ? "The data" : "The text");
    if (!given) return;
    std::optional<std::string> bytes = asBytes ? decodeBase64(*given) : given;
    if (!bytes) return reject(command, "The data must be base64 text.");
    auto written = append ? appendFile(at->root.get(), at->path, *bytes) : writeFile(at->root.get(), at->path, *bytes);
    if (!written) return rejectFile(command, at->label(), written.error());
    resolve(command);
}

void FilesService::list(const shell::InvokedUrlCommand& command) {
    auto at = readBasePath(command, 0, true, std::string());
    if (!at) return;
    auto entries = listFolder(at->root.get(), at->path);
    if (!entries) return rejectFile(command, at->label(), entries.error());
    resolve(command, std::move(*entries));
}

void FilesService::stat(const shell::InvokedUrlCommand& command) {
    auto at = readBasePath(command, 0);
    if (!at) return;
    auto item = statItem(at->root.get(), at->path);
    if (!item) return rejectFile(command, at->label(), item.error());
    resolve(command, std::move(*item));
}

void FilesService::exists(const shell::InvokedUrlCommand& command) {
    auto at = readBasePath(command, 0);
    if (!at) return;
    auto item = statItem(at->root.get(), at->path);
    if (!item && item.error().code() != ENOENT && item.error().code() != ENOTDIR)
        return rejectFile(command, at->label(), item.error());
    resolve(command, item.ok());
}

void FilesService::mkdir(const shell::InvokedUrlCommand& command) {
    auto at = readBasePath(command, 0);
    if (!at) return;
    auto recursive = flag(command, 2, "The recursive flag", true);
    if (!recursive) return;
    if (auto made = makeFolder(at->root.get(), at->path, *recursive); !made)
        return rejectFile(command, at->label(), made.error());
    resolve(command);
}

void FilesService::remove(const shell::InvokedUrlCommand& command) {
    auto at = readBasePath(command, 0);
    if (!at) return;
    auto recursive = flag(command, 2, "The recursive flag", false);
    if (!recursive) return;
    if (auto removed = removeItem(at->root.get(), at->path, *recursive); !removed)
        return rejectFile(command, at->label(), removed.error());
    resolve(command);
}

void FilesService::transfer(const shell::InvokedUrlCommand& command, bool keepSource) {
    auto from = readBasePath(command, 0);
    if (!from) return;
    auto to = readBasePath(command, 2);
    if (!to) return;
    if (from->base == to->base && (to->path == from->path || to->path.rfind(from->path + "/", 0) == 0))
        return reject(command, to->label() + ": not allowed: it lies inside " + from->label() + ".");
    auto done = keepSource ? copyItem(from->root.get(), from->path, to->root.get(), to->path)
                           : moveItem(from->root.get(), from->path, to->root.get(), to->path);
    if (!done)
        return rejectFile(command, done.error().code() == EEXIST ? to->label() : from->label() + " -> " + to->label(),
                          done.error());
    resolve(command);
}

void FilesService::basePath(const shell::InvokedUrlCommand& command) {
    auto base = choice(command, 0, "The base folder", baseKeys());
    if (!base) return;
    resolve(command, boost::json::string(baseFolderPath(*base, storageAppId(*this), storageLibrary(*this))));
}

} // namespace platform::services

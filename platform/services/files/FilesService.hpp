#pragma once

#include "platform/services/files/FileServicePlugin.hpp"

namespace platform::services {

// "Files": the app's base folders ("data", "documents", "cache",
// "temporary"; FileStore.hpp) and paths relative to them.
//   readText(base, path) -> text        readBytes(base, path) -> base64
//   writeText(base, path, text)         writeBytes(base, path, base64)
//   appendText(base, path, text)        appendBytes(base, path, base64)
//   list(base, path = "") -> [{name, type, size, modified}]
//   stat(base, path) -> {type, size, modified}   exists(base, path) -> bool
//   mkdir(base, path, recursive = true) remove(base, path, recursive = false)
//   move(base, path, toBase, toPath)    copy(base, path, toBase, toPath)
//   basePath(base) -> the folder's absolute path (for showing the user)
// Runs on the main thread; each call moves at most kMaxFileBytesPerCall.
class FilesService : public FileServicePlugin {
public:
    static constexpr const char* className = "Files";
    const ActionTable& actions() const override;

    void readText(const loopview::Call& call);
    void readBytes(const loopview::Call& call);
    void writeText(const loopview::Call& call);
    void writeBytes(const loopview::Call& call);
    void appendText(const loopview::Call& call);
    void appendBytes(const loopview::Call& call);
    void list(const loopview::Call& call);
    void stat(const loopview::Call& call);
    void exists(const loopview::Call& call);
    void mkdir(const loopview::Call& call);
    void remove(const loopview::Call& call);
    void move(const loopview::Call& call);
    void copy(const loopview::Call& call);
    void basePath(const loopview::Call& call);

private:
    void read(const loopview::Call& call, bool asBytes);
    void write(const loopview::Call& call, bool asBytes, bool append);
    void transfer(const loopview::Call& call, bool keepSource);
};

} // namespace platform::services

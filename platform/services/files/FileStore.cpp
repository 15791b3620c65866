/*
 * Finds and opens the base folders and does the reading, writing, appending and listing below
 * them. openBaseFolder makes a folder and hands out a descriptor; the operations take it as `root`
 * and resolve their relative paths against it. Replacing a file goes through a work file and a
 * rename, while appending writes in place under a journal. Because a crash may leave such a
 * journal behind, reads, appends, listings and stats settle it before they look at a file's
 * content or size. Failures come back as a fileError made from errno.
 */
#include "platform/services/files/FileStore.hpp"

#include "platform/services/files/AppendJournal.hpp"
#include "platform/services/files/PathResolution.hpp"
#include "platform/services/files/WorkItems.hpp"

#include <sys/file.h>

#include <glib.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>

namespace platform::services {

namespace {
std::string environmentFolder(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    // A relative value is ignored, as the XDG rules ask; it would otherwise depend on the working
    // directory.
    if (value && value[0] == '/') return value;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : g_get_home_dir()) + "/" + fallbackBelowHome;
}

// Whole milliseconds, the rest dropped: 2 s and 345678901 ns give 2345.
std::int64_t millis(const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

const char* typeOf(mode_t mode) {
    if (S_ISREG(mode)) return "file";
    if (S_ISDIR(mode)) return "folder";
    if (S_ISLNK(mode)) return "link";
    return "other";
}

boost::json::object describe(const std::string& name, const struct stat& st) {
    boost::json::object item;
    if (!name.empty()) item["name"] = name;
    item["type"] = typeOf(st.st_mode);
    item["size"] = static_cast<std::int64_t>(st.st_size);
    item["modified"] = millis(st.st_mtim);
    return item;
}
} // namespace

const std::vector<std::string>& baseKeys() {
    static const std::vector<std::string> keys = {"data", "documents", "cache", "temporary"};
    return keys;
}

std::string baseFolderPath(const std::string& key, const std::string& appId, const std::string& library) {
    // With no library, XDG_DATA_HOME unset, HOME=/home/u and the id "demo", the key "documents"
    // gives /home/u/.local/share/demo/documents.
    const std::string data = !library.empty() ? library : environmentFolder("XDG_DATA_HOME", ".local/share") + "/" + appId;
    const std::string cache =
        !library.empty() ? library + "/Caches" : environmentFolder("XDG_CACHE_HOME", ".cache") + "/" + appId;
    if (key == "data") return data + "/files";
    if (key == "documents") return data + "/documents";
    if (key == "cache") return cache + "/files";
    if (key == "temporary") return cache + "/tmp";
    return {};
}

int openBaseFolder(const std::string& key, const std::string& appId, const std::string& library) {
    const std::string path = baseFolderPath(key, appId, library);
    if (path.empty()) {
        errno = EINVAL;
        return -1;
    }
    // Has to come before the folder is made and opened: it removes the folder itself, and a
    // descriptor opened earlier would point at a deleted one.
    if (key == "temporary") emptyTemporaryOnce(appId, library);
    if (g_mkdir_with_parents(path.c_str(), 0700) != 0) return -1;
    const int fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) sweepFolderOnce(path, fd);
    return fd;
}

void emptyTemporaryOnce(const std::string& appId, const std::string& library) {
    static std::mutex mutex;
    static std::set<std::string> emptied;
    // Held during the removal too, so a second thread cannot go on to open the folder while the
    // first is still emptying it.
    std::lock_guard lock(mutex);
    const std::string path = baseFolderPath("temporary", appId, library);
    // The path is noted before the removal, so one that fails is not tried again in this process,
    // when the folder may already hold this run's files.
    if (!emptied.insert(path).second) return;
    const std::string parent = path.substr(0, path.rfind('/'));
    FileDescriptor folder(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // The name must match the last part of the "temporary" path in baseFolderPath.
    if (folder) removeTree(folder.get(), "tmp");
}

int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write may take fewer bytes than offered, so the loop goes on with the rest; a signal
        // before the first byte just repeats the call.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

Result<std::string> readFile(int root, const std::string& path) {
    settleAppendAt(root, path);
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer; the type check below then
    // refuses it.
    FileDescriptor fd(openBelow(root, path, O_RDONLY | O_NOCTTY | O_NONBLOCK));
    if (!fd) return fileError(errno);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return fileError(errno);
    if (S_ISDIR(st.st_mode)) return fileError(EISDIR);
    if (!S_ISREG(st.st_mode)) return fileError(EPERM);
    if (static_cast<std::uint64_t>(st.st_size) > kMaxFileBytesPerCall) return fileError(EFBIG);
    std::string out;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fileError(errno);
        }
        if (n == 0) break;
        // Checked again while reading, because the file may grow after fstat or report a size
        // smaller than what it yields.
        if (out.size() + static_cast<std::size_t>(n) > kMaxFileBytesPerCall) return fileError(EFBIG);
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

Result<void> writeFile(int root, const std::string& path, std::string_view data) {
    if (data.size() > kMaxFileBytesPerCall) return fileError(EFBIG);
    auto target = openParentBelow(root, path);
    if (!target) return target.error();
    const int dir = target->parent.get();
    struct stat st {};
    // A folder is refused before any work file is made. Links are not followed, so a link under
    // this name is itself replaced by the rename and its target stays as it is.
    if (::fstatat(dir, target->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        return fileError(EISDIR);
    // The work file lies in the target's own folder, since a rename is atomic only within one file
    // system.
    const std::string work = workName("write", target->name);
    FileDescriptor fd(::openat(dir, work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd) return fileError(errno);
    // Held until renamed: a work file whose lock is free is debris.
    lockWorkItem(fd.get());
    int error = writeAll(fd.get(), data.data(), data.size());
    // Flushed before the rename; otherwise a crash could leave the new name on a file whose bytes
    // never reached the disk.
    if (!error && ::fsync(fd.get()) != 0) error = errno;
    if (!error && ::renameat(dir, work.c_str(), dir, target->name.c_str()) != 0) error = errno;
    fd.reset();
    if (error) {
        ::unlinkat(dir, work.c_str(), 0);
        return fileError(error);
    }
    // The rename itself reaches the disk with the folder.
    FileDescriptor folder(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
    return {};
}

Result<void> appendFile(int root, const std::string& path, std::string_view data) {
    if (data.size() > kMaxFileBytesPerCall) return fileError(EFBIG);
    auto at = openParentBelow(root, path);
    if (!at) return at.error();
    // An earlier append cut short is undone before this one starts.
    settleAppendAt(root, path);
    // O_APPEND puts each write at the current end of the file. O_CREAT comes before the check for
    // empty data, so appending nothing still makes a missing file.
    FileDescriptor fd(openBelow(root, path, O_WRONLY | O_APPEND | O_CREAT | O_NOCTTY | O_NONBLOCK, 0644));
    if (!fd) return fileError(errno);
    struct stat st {};
    // Read after the settling above, so this size is the length to go back to if the write fails.
    if (::fstat(fd.get(), &st) != 0) return fileError(errno);
    if (!S_ISREG(st.st_mode)) return fileError(EPERM);
    if (data.empty()) return {};
    FileDescriptor journal;
    // On failure, such as EBUSY while another append runs, no byte has been written yet and the
    // file needs no undoing.
    if (int begun = beginAppend(at->parent.get(), at->name, fd.get(), data.size(), journal)) return fileError(begun);
    int error = writeAll(fd.get(), data.data(), data.size());
    if (!error && ::fsync(fd.get()) != 0) error = errno;
    // Half an append is worse than none: back to the old end.
    if (error && ::ftruncate(fd.get(), st.st_size) == 0) ::fsync(fd.get());
    endAppend(at->parent.get(), at->name, journal);
    return fileResult(error);
}

Result<boost::json::array> listFolder(int root, const std::string& path) {
    const int fd = openBelow(root, path, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return fileError(errno);
    // Sizes as they are once the appends a crash cut short are undone.
    if (auto names = folderNames(fd))
        for (const auto& name : *names)
            if (isAppendJournal(name)) settleJournal(fd, name, true);
    // From here the stream owns `fd` and closedir closes it; only when fdopendir fails is it still
    // ours to close.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return fileError(error);
    }
    boost::json::array out;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The prefix test also hides the append journals, whose names start with ".lv-append-".
        if (name == "." || name == ".." || name.rfind(kWorkPrefix, 0) == 0) continue;
        struct stat st {};
        // An item removed since readdir named it is left out and does not fail the whole listing.
        if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        out.push_back(describe(name, st));
    }
    ::closedir(dir);
    return out;
}

Result<boost::json::object> statItem(int root, const std::string& path) {
    settleAppendAt(root, path);
    // Only the parent is opened and the item is then looked up without following links, so a link
    // is described as a link and the item needs no read permission.
    auto target = openParentBelow(root, path);
    if (!target) return target.error();
    struct stat st {};
    if (::fstatat(target->parent.get(), target->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fileError(errno);
    return describe("", st);
}

} // namespace platform::services

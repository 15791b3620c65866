/*
 * Removes group and other permissions from a folder tree, working through descriptors instead of
 * reopening full paths. The root is opened and checked first; if it is open to others, it is
 * tightened before the walk goes down, and each folder below is likewise tightened before its
 * entries are read. A Walk carries the change count and first error through the recursion, so one
 * failed item does not stop the rest.
 */
#include "platform/foundation/PrivateFolder.hpp"

#include "platform/foundation/FileDescriptor.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace platform {
namespace {

constexpr int kMaxDepth = 256;
constexpr mode_t kOthersBits = S_IRWXG | S_IRWXO;

struct Walk {
    std::size_t changed = 0;
    std::optional<Error> error;

    void fail(int code, const std::string& path) {
        // Later failures are dropped so that the first one is reported.
        if (!error) error = Error::posix(code, path);
    }

    // `fd` is an O_PATH descriptor, opened without following a link, so the
    // item changed is the one looked at; such a descriptor takes no fchmod,
    // its /proc name does.
    void tighten(int fd, const std::string& path) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return fail(errno, path);
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) return;
        if ((st.st_mode & kOthersBits) == 0 || st.st_uid != ::geteuid()) return;
        const std::string name = "/proc/self/fd/" + std::to_string(fd);
        // The mask also clears set-group-ID: 02755 becomes 0700, and 0644 becomes 0600.
        if (::chmod(name.c_str(), st.st_mode & (S_IRWXU | S_ISUID | S_ISVTX)) == 0) ++changed;
        else fail(errno, path);
    }

    void folder(int pathFd, const std::string& path, int depth) {
        if (depth >= kMaxDepth) return;
        // An O_PATH descriptor cannot be read, so "." is opened through it to get a listable
        // descriptor for the same folder.
        const int listFd = ::openat(pathFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listFd < 0) return fail(errno, path);
        // On success the stream owns listFd and closedir closes it; on failure it still has to be
        // closed by hand.
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(listFd), ::closedir);
        if (!dir) {
            ::close(listFd);
            return fail(errno, path);
        }
        while (dirent* entry = ::readdir(dir.get())) {
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            const std::string child = path + "/" + name;
            FileDescriptor item(::openat(pathFd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
            if (!item) {
                // An entry deleted between being listed and being opened needs no tightening, so
                // it is no error.
                if (errno != ENOENT) fail(errno, child);
                continue;
            }
            tighten(item.get(), child);
            struct stat st {};
            if (::fstat(item.get(), &st) == 0 && S_ISDIR(st.st_mode)) folder(item.get(), child, depth + 1);
        }
    }
};

} // namespace

std::size_t tightenPrivateFolder(const std::string& path, std::optional<Error>& error) {
    FileDescriptor root(::open(path.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root) {
        if (errno != ENOENT) error = Error::posix(errno, path);
        return 0;
    }
    Walk walk;
    struct stat st {};
    if (::fstat(root.get(), &st) != 0) walk.fail(errno, path);
    else if (st.st_mode & kOthersBits) {
        walk.tighten(root.get(), path);
        walk.folder(root.get(), path, 0);
    }
    error = walk.error;
    return walk.changed;
}

} // namespace platform

/*
 * Cleans up a relative path and opens it under a root folder given as a descriptor.
 * normalizeRelativePath() works on the text alone, without a look at the file system. openBelow()
 * tries openBeneath() and falls back to a walk, and openParentBelow() uses it to open the folder
 * of a path's last name. The walk splits at every slash and expects a path that has been
 * normalized.
 */
#include "platform/services/PathResolution.hpp"

#include "platform/foundation/BeneathOpen.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform::services {

// "a//./b/" becomes "a/b", while "a/../b" is refused rather than resolved. "" and "." both come
// out empty, which only allowEmpty lets through.
std::optional<std::string> normalizeRelativePath(std::string_view path, bool allowEmpty) {
    if (path.size() > kMaxPathBytes || path.find('\0') != std::string_view::npos) return std::nullopt;
    if (!path.empty() && path.front() == '/') return std::nullopt;
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(start, end - start);
        // Set before the `continue`, and one past the end after the last name, which ends the
        // loop.
        start = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == ".." || name.size() > kMaxNameBytes) return std::nullopt;
        if (!out.empty()) out += '/';
        out.append(name);
    }
    if (out.empty() && !allowEmpty) return std::nullopt;
    return out;
}

namespace {
// Name by name, never through a link: for kernels without openat2.
int openWalking(int root, const std::string& relative, int flags, mode_t mode) {
    // A duplicate, so that closing `current` on the way down leaves the caller's root open.
    FileDescriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!current) return -1;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = relative.find('/', start);
        if (end == std::string::npos) break;
        const std::string name = relative.substr(start, end - start);
        FileDescriptor next(::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) {
            // A link there reads as "not a folder"; say what it is.
            struct stat st {};
            if (errno == ENOTDIR && ::fstatat(current.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(st.st_mode))
                errno = ELOOP;
            return -1;
        }
        current = std::move(next);
        start = end + 1;
    }
    const std::string last = relative.empty() ? "." : relative.substr(start);
    // For "a/b/c" the loop has opened a and b, and only c gets the caller's flags.
    return ::openat(current.get(), last.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}
} // namespace

int openBelow(int root, const std::string& relative, int flags, mode_t mode) {
    const char* path = relative.empty() ? "." : relative.c_str();
    const int fd = openBeneath(root, path, flags | O_CLOEXEC, mode);
    // Only a missing system call leads to the walk; any other error is the answer.
    if (fd >= 0 || errno != ENOSYS) return fd;
    return openWalking(root, relative, flags, mode);
}

std::optional<ParentAndName> openParentBelow(int root, const std::string& relative, int& error) {
    const auto slash = relative.rfind('/');
    // "a/b/c.txt" splits into "a/b" and "c.txt"; a bare "c.txt" leaves the folder empty, which
    // openBelow() takes as the root itself.
    const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    ParentAndName out;
    out.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    out.parent = FileDescriptor(openBelow(root, folder, O_PATH | O_DIRECTORY));
    if (!out.parent) {
        error = errno;
        return std::nullopt;
    }
    return out;
}

} // namespace platform::services

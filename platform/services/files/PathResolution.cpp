#include "platform/services/files/PathResolution.hpp"

#include "platform/foundation/BeneathOpen.hpp"
#include "platform/services/files/FileStore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform::services {

std::optional<std::string> normalizeRelativePath(std::string_view path, bool allowEmpty) {
    if (path.size() > kMaxPathBytes || path.find('\0') != std::string_view::npos) return std::nullopt;
    if (!path.empty() && path.front() == '/') return std::nullopt;
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view name = path.substr(start, end - start);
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
    return ::openat(current.get(), last.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

// The real path of the folder `root`, as the kernel names it.
std::string realPathOf(int root) {
    std::string out(kMaxPathBytes + 1, '\0');
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(root)).c_str(), out.data(), out.size());
    if (n <= 0 || static_cast<std::size_t>(n) > kMaxPathBytes) return {};
    out.resize(static_cast<std::size_t>(n));
    return out;
}

void pushNames(std::vector<std::string>& todo, std::string_view text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) names.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    // `todo` is taken from its back.
    todo.insert(todo.end(), names.rbegin(), names.rend());
}

// `relative` with its links replaced by what they say, an absolute link
// only when it names a place below the real path of `root`; nullopt when a
// link or ".." leads out. The result is opened beneath `root` again, so a
// link changed meanwhile can still not lead out.
std::optional<std::string> withLinksResolved(int root, const std::string& relative, bool followLast) {
    const std::string base = realPathOf(root);
    if (base.empty()) return std::nullopt;
    std::vector<std::string> done, todo;
    pushNames(todo, relative);
    int hops = 0;
    while (!todo.empty()) {
        const std::string name = std::move(todo.back());
        todo.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            if (done.empty()) return std::nullopt;
            done.pop_back();
            continue;
        }
        std::string path;
        for (const auto& part : done) path.append(part).append("/");
        path.append(name);
        struct stat st {};
        if ((todo.empty() && !followLast) || ::fstatat(root, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode)) {
            done.push_back(name);
            continue;
        }
        std::string text(kMaxPathBytes + 1, '\0');
        const ssize_t n = ::readlinkat(root, path.c_str(), text.data(), text.size());
        if (++hops > 40 || n <= 0 || static_cast<std::size_t>(n) > kMaxPathBytes) return std::nullopt;
        text.resize(static_cast<std::size_t>(n));
        if (text.front() == '/') {
            if (text != base && !text.starts_with(base + "/")) return std::nullopt;
            text.erase(0, base.size());
            done.clear();
        }
        pushNames(todo, text);
    }
    std::string out;
    for (const auto& part : done) out.append(out.empty() ? "" : "/").append(part);
    return out;
}
} // namespace

int openBelow(int root, const std::string& relative, int flags, mode_t mode) {
    const char* path = relative.empty() ? "." : relative.c_str();
    const int fd = openBeneath(root, path, flags | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno == ENOSYS) return openWalking(root, relative, flags, mode);
    if (errno != EXDEV) return -1;
    // The kernel refuses every absolute link; one that names a place inside
    // the folder is followed as the relative link it could have been.
    const auto resolved = withLinksResolved(root, relative, (flags & O_NOFOLLOW) == 0);
    if (!resolved || *resolved == relative) {
        errno = EXDEV;
        return -1;
    }
    return openBeneath(root, resolved->empty() ? "." : resolved->c_str(), flags | O_CLOEXEC, mode);
}

Result<ParentAndName> openParentBelow(int root, const std::string& relative) {
    const auto slash = relative.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : relative.substr(0, slash);
    ParentAndName out;
    out.name = slash == std::string::npos ? relative : relative.substr(slash + 1);
    out.parent = FileDescriptor(openBelow(root, folder, O_PATH | O_DIRECTORY));
    if (!out.parent) return fileError(errno);
    return out;
}

} // namespace platform::services

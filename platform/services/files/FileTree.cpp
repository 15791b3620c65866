// Folder operations of FileStore.hpp: making, removing, copying, moving.
#include "platform/services/files/AppendJournal.hpp"
#include "platform/services/files/FileStore.hpp"
#include "platform/services/files/PathResolution.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace platform::services {

// Lists through a fresh open of ".", because callers such as copyInto and removeTree pass O_PATH
// descriptors, which cannot be read. The names are collected before returning, so a caller may add
// or remove entries without disturbing a running readdir.
Result<std::vector<std::string>> folderNames(int folder) {
    std::vector<std::string> names;
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        // Saved first, since close may overwrite errno. On success fdopendir has taken over fd,
        // and closedir below closes it.
        const int error = errno;
        if (fd >= 0) ::close(fd);
        return fileError(error);
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

namespace {

// copy_file_range gets null offsets, so each copied piece advances the positions of both files.
// That is why the read and write loop can take over where it stopped, with nothing copied twice.
int copyFileContents(int from, int to) {
    while (true) {
        const ssize_t n = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (n == 0) return 0;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        // These errors mean the kernel or file system cannot copy this pair directly, so the plain
        // loop tries instead; another error, such as ENOSPC, ends the copy.
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
        break;
    }
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        if (int error = writeAll(to, buffer, static_cast<std::size_t>(n))) return error;
    }
}

// Copies the item `name` of `fromDir` to the new name `toName` in `toDir`.
// With `hold`, the new item is kept open in it, locked as a work item.
int copyInto(int fromDir, const std::string& name, int toDir, const std::string& toName,
             FileDescriptor* hold = nullptr) {
    struct stat st {};
    if (::fstatat(fromDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (S_ISLNK(st.st_mode)) {
        // A link stays a link: opened later it is resolved below the base
        // folder like every path, so it cannot lead out from its copy either.
        std::vector<char> text(static_cast<std::size_t>(st.st_size) + 2);
        // readlinkat adds no terminator, so one byte is kept back: for a link text of 5 bytes the
        // buffer has 7, at most 6 are read, and text[5] becomes the end.
        const ssize_t n = ::readlinkat(fromDir, name.c_str(), text.data(), text.size() - 1);
        if (n < 0) return errno;
        text[static_cast<std::size_t>(n)] = '\0';
        return ::symlinkat(text.data(), toDir, toName.c_str()) == 0 ? 0 : errno;
    }
    if (S_ISREG(st.st_mode)) {
        FileDescriptor in(::openat(fromDir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (!in) return errno;
        // O_EXCL fails with EEXIST rather than writing into an existing item. The mask drops the
        // setuid, setgid and sticky bits.
        FileDescriptor out(::openat(toDir, toName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                    st.st_mode & 0777));
        if (!out) return errno;
        // Locked before the first byte is written, so a sweep in another process finds the copy
        // busy even if its time stamp is old.
        if (hold) lockWorkItem(out.get());
        if (int error = copyFileContents(in.get(), out.get())) return error;
        if (::fsync(out.get()) != 0) return errno;
        if (hold) *hold = std::move(out);
        return 0;
    }
    if (!S_ISDIR(st.st_mode)) return EPERM;
    if (::mkdirat(toDir, toName.c_str(), 0755) != 0) return errno;
    // flock does not work on an O_PATH descriptor, so the lock gets a readable one of its own.
    // Only the top folder is locked: the recursion passes no `hold`, and sweep never descends into
    // a work item.
    if (hold) {
        *hold = FileDescriptor(::openat(toDir, toName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        lockWorkItem(hold->get());
    }
    FileDescriptor source(::openat(fromDir, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    FileDescriptor target(::openat(toDir, toName.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!source || !target) return errno;
    auto children = folderNames(source.get());
    if (!children) return children.error().code();
    for (const auto& child : *children)
        if (int failed = copyInto(source.get(), child, target.get(), child)) return failed;
    return 0;
}
} // namespace

// Lets the kernel check and rename in one step. EINVAL or ENOSYS may mean that the flag is
// unsupported, so the check is then made here. EXDEV is passed on, as moveItem depends on it.
int renameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) {
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    struct stat st {};
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

// Works depth first, because AT_REMOVEDIR only takes an empty folder. A link is unlinked as
// itself, its target untouched. The first failure stops the walk and leaves what was not yet
// reached.
int removeTree(int parent, const std::string& name) {
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(parent, name.c_str(), 0) == 0 ? 0 : errno;
    FileDescriptor folder(::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) return errno;
    auto children = folderNames(folder.get());
    if (!children) return children.error().code();
    for (const auto& child : *children)
        if (int failed = removeTree(folder.get(), child)) return failed;
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

Result<void> makeFolder(int root, const std::string& path, bool recursive) {
    if (!recursive) {
        auto target = openParentBelow(root, path);
        if (!target) return target.error();
        return fileResult(::mkdirat(target->parent.get(), target->name.c_str(), 0755) == 0 ? 0 : errno);
    }
    FileDescriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    std::size_t start = 0;
    // For "a/b" the first round makes and opens "a", the second makes "b" inside it and opens
    // "a/b". An existing folder is accepted; an existing file gets past the EEXIST test but then
    // fails the O_DIRECTORY open.
    while (start < path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string name = path.substr(start, end - start);
        start = end + 1;
        if (::mkdirat(current.get(), name.c_str(), 0755) != 0 && errno != EEXIST) return fileError(errno);
        // Through a link that stays inside, as every other action goes; one
        // that leads out is refused by the resolution below the base.
        FileDescriptor next(openBelow(root, path.substr(0, end), O_PATH | O_DIRECTORY));
        if (!next) return fileError(errno);
        current = std::move(next);
    }
    return {};
}

Result<void> removeItem(int root, const std::string& path, bool recursive) {
    auto target = openParentBelow(root, path);
    if (!target) return target.error();
    const int dir = target->parent.get();
    struct stat st {};
    if (::fstatat(dir, target->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fileError(errno);
    if (!S_ISDIR(st.st_mode)) return fileResult(::unlinkat(dir, target->name.c_str(), 0) == 0 ? 0 : errno);
    if (!recursive) return fileResult(::unlinkat(dir, target->name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno);
    // Renamed aside first, so a removal cut short leaves no half folder under
    // its name; the next run's sweep finishes it.
    FileDescriptor held(::openat(dir, target->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    lockWorkItem(held.get());
    const std::string aside = workName("remove", target->name);
    if (::renameat(dir, target->name.c_str(), dir, aside.c_str()) != 0) return fileError(errno);
    return fileResult(removeTree(dir, aside));
}

// Builds the copy under a work name beside the target and renames it at the end, so the target
// name never shows a half copy. The EEXIST check up front only saves useless work; renameNoReplace
// decides.
Result<void> copyItem(int fromRoot, const std::string& from, int toRoot, const std::string& to) {
    auto source = openParentBelow(fromRoot, from);
    if (!source) return source.error();
    auto target = openParentBelow(toRoot, to);
    if (!target) return target.error();
    struct stat st {};
    if (::fstatat(source->parent.get(), source->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return fileError(errno);
    if (::fstatat(target->parent.get(), target->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return fileError(EEXIST);
    settleAppendAt(fromRoot, from);
    const std::string work = workName("copy", target->name);
    // Lives until the function returns, which keeps the lock through the copy and the rename.
    FileDescriptor held;
    int error = copyInto(source->parent.get(), source->name, target->parent.get(), work, &held);
    if (!error) error = renameNoReplace(target->parent.get(), work, target->parent.get(), target->name);
    if (error) removeTree(target->parent.get(), work);
    return fileResult(error);
}

Result<void> moveItem(int fromRoot, const std::string& from, int toRoot, const std::string& to) {
    auto source = openParentBelow(fromRoot, from);
    if (!source) return source.error();
    auto target = openParentBelow(toRoot, to);
    if (!target) return target.error();
    settleAppendAt(fromRoot, from);
    const int error = renameNoReplace(source->parent.get(), source->name, target->parent.get(), target->name);
    if (error != EXDEV) return fileResult(error);
    // Bases on different file systems: a whole copy first, then the original goes.
    if (auto copied = copyItem(fromRoot, from, toRoot, to); !copied) return copied;
    // Reached only after copyItem succeeded, so a failed copy leaves the original in place.
    return fileResult(removeTree(source->parent.get(), source->name));
}

} // namespace platform::services

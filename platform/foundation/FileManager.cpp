/*
 * Carries out file operations with system calls and std::filesystem, turning failures into Errors
 * that hold the code and the path. Copying walks the tree recursively and passes each regular file
 * to copyRegularFile, which streams it through copyBytes. Replacing swaps two names and then
 * removes the old item, or falls back on two renames. The operations call each other through
 * virtual methods, so an override in a derived manager also takes effect inside the larger ones.
 */
#include "platform/foundation/FileManager.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/foundation/Paths.hpp"
#include "platform/foundation/PrivateFolder.hpp"

namespace platform {
namespace {

Error posixError(int err, const std::string& path) { return Error::posix(err, path); }

// Looks at the name itself, so a dangling link counts as existing here, unlike in
// fileExistsAtPath. Operations that create, move or remove names need this view.
bool lexists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Closes a descriptor on every path out.
struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// Copies what is left of `in` to `out`; 0 or the errno of the failure. In the
// kernel where both sides allow it (no round trip through user memory),
// else through a buffer.
int copyBytes(int in, int out) {
    bool kernelCopy = true;
    char buffer[65536];
    for (;;) {
        ssize_t n;
        if (kernelCopy) {
            // Null offsets make the kernel use and advance both file positions, so if a later call
            // is refused, the buffer loop goes on exactly where this one stopped.
            n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                          errno == EBADF)) {
                kernelCopy = false;
                continue;
            }
        } else {
            n = ::read(in, buffer, sizeof buffer);
            // A write may be short: with n = 65536 and a first write of 40000, the next one starts
            // at offset 40000 with 25536 bytes left.
            for (ssize_t done = 0; n > 0 && done < n;) {
                ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) return errno;
                done += w;
            }
        }
        if (n == 0) return 0;
        if (n < 0 && errno != EINTR) return errno;
    }
}

// A copy is the user's alone: the source's permissions for its owner only.
mode_t privateMode(mode_t sourceMode) { return sourceMode & 07777 & ~static_cast<mode_t>(kPrivateFileCreationMask); }

} // namespace

std::shared_ptr<FileManager> FileManager::defaultManager() {
    // Built once, on the first call, even when several threads arrive together; callers share the
    // one instance.
    static auto manager = std::make_shared<FileManager>();
    return manager;
}

bool FileManager::fileExistsAtPath(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool FileManager::fileExistsAtPath(const std::string& path, bool& isDirectory) {
    struct stat st {};
    // On false, isDirectory keeps the value the caller gave it.
    if (::stat(path.c_str(), &st) != 0) return false;
    isDirectory = S_ISDIR(st.st_mode);
    return true;
}

std::optional<std::string> FileManager::contentsAtPath(const std::string& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return std::nullopt;
    std::string data;
    char buffer[65536];
    for (;;) {
        // Opening a folder read-only succeeds, so it is this read that fails for one and leads to
        // nullopt.
        ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n == 0) return data;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
}

Result<std::vector<std::string>> FileManager::contentsOfDirectoryAtPath(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms do not throw: a failure ends the loop, and the names gathered so far
    // are dropped in favour of the error.
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    if (ec) return Error::fromErrorCode(ec, path);
    return names;
}

// Tries the folder itself first and climbs only on ENOENT. For a/b/c with only a present, the call
// for a/b/c fails, the nested call makes a/b, and the second mkdir then makes a/b/c.
Result<void> FileManager::createDirectoryAtPath(const std::string& path, bool withIntermediateDirectories) {
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    int err = errno;
    if (!withIntermediateDirectories) return posixError(err, path);
    bool isDirectory = false;
    if (err == EEXIST && fileExistsAtPath(path, isDirectory) && isDirectory) return {};
    if (err != ENOENT) return posixError(err, path);
    // A missing parent: make it, then try again.
    auto parent = deletingLastPathComponent(path);
    // Ends the recursion when there is no higher folder left to make.
    if (parent.empty() || parent == path) return posixError(err, path);
    if (auto made = createDirectoryAtPath(parent, true); !made) return made;
    // Another process may have made the folder since the first try; that counts as success if it
    // is a folder.
    if (::mkdir(path.c_str(), 0777) != 0 && !(errno == EEXIST && fileExistsAtPath(path, isDirectory) && isDirectory)) {
        return posixError(errno, path);
    }
    return {};
}

Result<void> FileManager::removeItemAtPath(const std::string& path) {
    // remove_all does not treat a missing path as an error, so it is tested for here.
    if (!lexists(path)) return posixError(ENOENT, path);
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) return Error::fromErrorCode(ec, path);
    return {};
}

Result<void> FileManager::copyItemAtPath(const std::string& src, const std::string& dst) {
    if (lexists(dst)) return posixError(EEXIST, dst);
    return copyTree(src, dst);
}

// Classifies src with lstat, so links are seen as links and not followed. An existing name at dst
// is refused at each level, since symlink, mkdir and the O_EXCL open all fail with EEXIST.
Result<void> FileManager::copyTree(const std::string& src, const std::string& dst) {
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0) return posixError(errno, src);

    if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        // The target text is copied unchanged, so a relative link resolves from its new place.
        auto target = std::filesystem::read_symlink(src, ec);
        if (ec) return Error::fromErrorCode(ec, src);
        if (::symlink(target.c_str(), dst.c_str()) != 0) return posixError(errno, dst);
        return {};
    }
    if (S_ISREG(st.st_mode)) return copyRegularFile(src, dst);
    // Sockets, FIFOs and devices end the whole copy with ENOTSUP.
    if (!S_ISDIR(st.st_mode)) return posixError(ENOTSUP, src);

    // Owner-writable while filling it, so read-only source folders copy too.
    if (::mkdir(dst.c_str(), 0700) != 0) return posixError(errno, dst);
    auto names = contentsOfDirectoryAtPath(src);
    if (!names) return names.error();
    for (const auto& name : *names) {
        if (auto copied = copyTree(appendingPathComponent(src, name), appendingPathComponent(dst, name)); !copied) {
            return copied;
        }
    }
    // Only after the entries are in: a source folder without owner write permission would
    // otherwise block its own filling.
    if (::chmod(dst.c_str(), privateMode(st.st_mode)) != 0) return posixError(errno, dst);
    return {};
}

Result<void> FileManager::copyRegularFile(const std::string& src, const std::string& dst) {
    // By hand rather than std::filesystem::copy_file, which reports a full
    // disk (and other write errors) as EIO.
    Fd in{::open(src.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return posixError(errno, src);
    struct stat st {};
    if (::fstat(in.fd, &st) != 0) return posixError(errno, src);
    Fd out{::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, privateMode(st.st_mode))};
    if (out.fd < 0) return posixError(errno, dst);
    if (int err = copyBytes(in.fd, out.fd)) return posixError(err, src + " -> " + dst);
    // The owner's permissions as the source has them, whatever the umask took away.
    if (::fchmod(out.fd, privateMode(st.st_mode)) != 0) return posixError(errno, dst);
    // Delayed write errors (quota, network file systems) show here.
    int fd = out.fd;
    // Taken from the guard before closing, so that its destructor does not close the number a
    // second time.
    out.fd = -1;
    if (::close(fd) != 0) return posixError(errno, dst);
    return {};
}

Result<void> FileManager::moveItemAtPath(const std::string& src, const std::string& dst) {
    if (!lexists(src)) return posixError(ENOENT, src);
    // rename would silently replace an existing file, so an occupied dst is refused first.
    if (lexists(dst)) return posixError(EEXIST, dst);
    if (::rename(src.c_str(), dst.c_str()) != 0) return posixError(errno, src + " -> " + dst);
    return {};
}

Result<void> FileManager::exchangeItems(const std::string& a, const std::string& b) {
    // Both names must exist and lie in the same file system; the kernel then swaps them in one
    // step.
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
        return posixError(errno, a + " <-> " + b);
    }
    return {};
}

Result<void> FileManager::createFileAtPath(const std::string& path, const std::string& contents) {
    // The work name is fixed, so writers of the same path must not overlap. Unlike
    // writeFileDurably, this flushes nothing to the disk: the rename keeps readers from seeing
    // half a file, but does not promise the contents survive a machine crash.
    const std::string work = path + ".new";
    ::unlink(work.c_str());  // a leftover of a run that stopped half-way
    Fd out{::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
    if (out.fd < 0) return posixError(errno, work);
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(out.fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : EIO;
            ::unlink(work.c_str());
            return posixError(err, work);
        }
        done += static_cast<std::size_t>(n);
    }
    // Closed before the rename, so that a late write error leaves the old file under its name.
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(work.c_str());
        return posixError(err, work);
    }
    if (::rename(work.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(work.c_str());
        return posixError(err, path);
    }
    return {};
}

Result<void> FileManager::replaceItemAtPath(const std::string& target, const std::string& replacement) {
    if (!lexists(replacement)) return posixError(ENOENT, replacement);
    // With nothing to swap with, a plain move is enough.
    if (!lexists(target)) return moveItemAtPath(replacement, target);

    if (auto swapped = exchangeItems(replacement, target); !swapped) {
        // File systems without the swap: move the old item aside, then the new one in.
        int code = swapped.error().code();
        // Only codes that can mean the swap is unsupported lead to the fallback; others, such as
        // EXDEV or EACCES, go back to the caller with both items where they were.
        if (code != EINVAL && code != ENOSYS && code != ENOTSUP) return swapped;
        // For target x and replacement y, x becomes y.old, y becomes x, and y.old is removed.
        // Between the two moves x does not exist. An item already at y.old makes the first move
        // fail with EEXIST, before anything has changed.
        std::string aside = replacement + ".old";
        if (auto moved = moveItemAtPath(target, aside); !moved) return moved;
        if (auto moved = moveItemAtPath(replacement, target); !moved) {
            static_cast<void>(moveItemAtPath(aside, target));  // the old item back if it can be
            return moved;
        }
        static_cast<void>(removeItemAtPath(aside));  // the new item is in place either way
        return {};
    }
    // The old item now sits at the replacement's name.
    static_cast<void>(removeItemAtPath(replacement));  // the new item is in place either way
    return {};
}

} // namespace platform

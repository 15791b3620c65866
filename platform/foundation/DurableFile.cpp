/*
 * Replaces a small file in one step and reads one back under a size limit. The write goes to a
 * work file that is filled, flushed, closed and only then renamed; up to the rename, a step runs
 * only if none before it failed.
 */
#include "platform/foundation/DurableFile.hpp"

#include "platform/foundation/FileDescriptor.hpp"
#include "platform/foundation/Paths.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace platform {
namespace {

// Returns 0 or an errno. One write may take only part of the text, so the rest is tried again; a
// write that takes nothing becomes EIO instead of an endless loop.
int writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Recurses up to the nearest existing folder, then creates downwards. EEXIST is accepted because
// another process may have made the folder meanwhile; the last check answers ENOTDIR when the name
// is something else.
int makeFolders(const std::string& folder) {
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return 0;
    const std::string parent = deletingLastPathComponent(folder);
    if (!parent.empty() && parent != folder)
        if (int error = makeFolders(parent)) return error;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    return std::filesystem::is_directory(folder, ec) ? 0 : ENOTDIR;
}

} // namespace

Result<void> writeFileDurably(const std::string& folder, const std::string& name, std::string_view text) {
    if (int error = makeFolders(folder)) return Error::posix(error, folder);
    const std::string target = appendingPathComponent(folder, name);
    const std::string work = target + ".new";
    ::unlink(work.c_str());
    FileDescriptor out(::open(work.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out) return Error::posix(errno, work);
    int error = writeAll(out.get(), text);
    // On the disk before it takes the name: a crash of the machine then finds
    // the old file or the whole new one, not an empty one.
    if (!error && ::fsync(out.get()) != 0) error = errno;
    // Released first, so that the destructor does not close the same number again.
    if (!error && ::close(out.release()) != 0) error = errno;
    if (!error && ::rename(work.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(work.c_str());
        return Error::posix(error, target);
    }
    // The rename itself, on the disk.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.get());
    return {};
}

std::optional<std::string> readSmallFile(const std::string& path, std::size_t limit) {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the type check below
    // then turns it away.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        // Counts the bytes really read, since the file may grow meanwhile: with a limit of 10, 10
        // bytes pass and 11 give EFBIG.
        if (text.size() + static_cast<std::size_t>(n) > limit) {
            errno = EFBIG;
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

} // namespace platform

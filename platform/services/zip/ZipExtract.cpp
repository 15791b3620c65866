/*
 * Unpacks a zip archive into a new folder that takes its final name only when complete. A first
 * pass over the headers checks names and sums sizes; a second writes the entries into a work
 * folder, which is then renamed into place. Both passes share one ExtractProgress: the survey
 * fills in the totals, the extraction counts what it has done. They also share the archive's
 * descriptor and its position, so one must end before the other starts. A failure once the work
 * folder exists removes it again.
 */
#include "platform/services/zip/ZipExtract.hpp"

#include "platform/foundation/FileDescriptor.hpp"
#include "platform/services/files/FileStore.hpp"
#include "platform/services/files/PathResolution.hpp"
#include "platform/services/zip/ArchiveEntryName.hpp"
#include "platform/services/zip/ArchiveLinkCheck.hpp"
#include "platform/services/zip/ZipDirectory.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>

namespace platform::services {

namespace {
using Archive = std::unique_ptr<archive, decltype(&archive_read_free)>;

// Rewinds first, since an earlier pass leaves the descriptor's position elsewhere. Only the zip
// format is enabled, so other archive types are not unpacked. The reader does not own `fd`, which
// stays open when the reader is freed.
Archive openZip(int fd) {
    Archive reader(archive_read_new(), &archive_read_free);
    archive_read_support_format_zip(reader.get());
    if (::lseek(fd, 0, SEEK_SET) != 0 || archive_read_open_fd(reader.get(), fd, 1 << 16) != ARCHIVE_OK)
        return Archive(nullptr, &archive_read_free);
    return reader;
}

// The codes are errno values picked to suit the refusal, such as EXDEV for what leads outside the
// target and EFBIG for a limit passed.
Error failure(int error, std::string message) { return Error("Zip", error, std::move(message)); }

// A missing name becomes the empty string, which archiveEntryPath refuses.
std::string entryName(archive_entry* entry) {
    const char* name = archive_entry_pathname(entry);
    return name ? name : "";
}

// One pass over the headers: names checked and sizes summed, nothing written.
Result<void> survey(int fd, const ExtractLimits& limits, ExtractProgress& totals) {
    Archive reader = openZip(fd);
    if (!reader) return failure(EINVAL, "not a zip archive");
    archive_entry* entry = nullptr;
    int status = 0;
    // ARCHIVE_WARN still delivers a usable header, so the pass goes on.
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
        const std::string name = entryName(entry);
        const auto path = archiveEntryPath(name);
        if (!path) return failure(EXDEV, "entry \"" + name + "\" would land outside the target");
        if (namesWorkItem(*path))
            return failure(EPERM, "entry \"" + name + "\" has a name starting with \".lv-\", which the app keeps for its own");
        // Counted first and then compared: with a limit of 1000 the 1000th entry passes and the
        // 1001st fails.
        if (++totals.totalEntries > limits.maxEntries)
            return failure(EFBIG, "more than " + std::to_string(limits.maxEntries) + " entries");
        // A header may leave the size out, so the total can be too low. The extraction therefore
        // counts the bytes it really unpacks.
        if (archive_entry_size_is_set(entry) && archive_entry_size(entry) > 0)
            totals.totalBytes += static_cast<std::uint64_t>(archive_entry_size(entry));
        if (totals.totalBytes > limits.maxBytes)
            return failure(EFBIG, "expands beyond " + std::to_string(limits.maxBytes >> 20) + " MiB");
    }
    if (status != ARCHIVE_EOF) return failure(EINVAL, std::string("damaged archive: ") + archive_error_string(reader.get()));
    if (auto directory = readZipDirectory(fd, limits.maxEntries))
        for (const auto& item : *directory)
            if (isSpecialUnixType(item.unixMode))
                return failure(EPERM, "entry \"" + item.name + "\" is not a file, folder or link");
    return {};
}

// Writes entries one at a time below the folder `root`, keeping the running byte count and the
// last parent folder between calls. The first error ends the extraction, so an entry may be left
// half written for the caller to clear away with the work folder.
class Extraction {
public:
    Extraction(int root, const ExtractLimits& limits, ExtractProgress& progress)
        : root_(root), limits_(limits), progress_(progress) {}

    // Repeats the survey's name checks, because the archive may have changed between the passes.
    // Must be called before the reader moves to its next header, as the data is read from the
    // current entry.
    Result<void> entry(archive* reader, archive_entry* entry) {
        const std::string name = entryName(entry);
        const auto path = archiveEntryPath(name);
        if (!path) return failure(EXDEV, "entry \"" + name + "\" would land outside the target");
        if (namesWorkItem(*path))
            return failure(EPERM, "entry \"" + name + "\" has a name starting with \".lv-\", which the app keeps for its own");
        // libarchive keeps a hard link's target apart from the file type, so this is asked before
        // the type is looked at.
        if (archive_entry_hardlink(entry)) return failure(EPERM, "entry \"" + name + "\" is a hard link");
        const mode_t type = archive_entry_filetype(entry);
        if (type == AE_IFDIR) return made(makeFolder(root_, *path, true), name);
        if (int error = makeParent(*path)) return made(error, name);
        if (type == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            // The text is judged first, then the way it resolves through the links already on
            // disk. The second test depends on the entries made so far, so it has to run just
            // before the link is made.
            if (!target || !linkStaysInside(*path, target) || !linkResolvesInside(root_, *path, target))
                return failure(EXDEV, "link \"" + name + "\" leads outside the target");
            auto at = openParentBelow(root_, *path);
            if (!at) return made(at.error().code(), name);
            // symlinkat does not replace anything: if the name is already taken, the entry fails
            // with EEXIST.
            return made(::symlinkat(target, at->parent.get(), at->name.c_str()) == 0 ? 0 : errno, name);
        }
        if (type != AE_IFREG) return failure(EPERM, "entry \"" + name + "\" is not a file, folder or link");
        // Of the recorded permissions only the execute bits count: 0700 becomes 0755, 0600 becomes
        // 0644, and set-user-ID bits are dropped.
        const mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
        FileDescriptor out(openBelow(root_, *path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, mode));
        if (!out) return made(errno, name);
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        int status = 0;
        // Each block brings its own offset, and a gap between two blocks is left unwritten as a
        // hole.
        while ((status = archive_read_data_block(reader, &block, &size, &offset)) == ARCHIVE_OK) {
            // Added before the write, so the block that would pass the limit never reaches the
            // disk. The count runs over all entries, not just this one.
            progress_.bytes += size;
            if (progress_.bytes > limits_.maxBytes)
                return failure(EFBIG, "expands beyond " + std::to_string(limits_.maxBytes >> 20) + " MiB");
            if (int error = writeAt(out.get(), static_cast<const char*>(block), size, offset)) return made(error, name);
        }
        if (status != ARCHIVE_EOF)
            return failure(EINVAL, "damaged archive: entry \"" + name + "\": " + archive_error_string(reader));
        // A sparse end: the file's length is where the last block ended.
        if (::ftruncate(out.get(), offset + static_cast<la_int64_t>(size)) != 0) return made(errno, name);
        return {};
    }

private:
    // Turns an errno value into a result that names the entry; 0 means success.
    static Result<void> made(int error, const std::string& name) {
        if (!error) return {};
        return failure(error, "entry \"" + name + "\": " + describeFileError(error));
    }
    static Result<void> made(const Result<void>& done, const std::string& name) {
        return made(done ? 0 : done.error().code(), name);
    }
    // Returns 0 or an errno value. pwrite may take fewer bytes than asked, so the loop moves data,
    // size and offset on together until nothing is left.
    static int writeAt(int fd, const char* data, std::size_t size, la_int64_t offset) {
        while (size > 0) {
            const ssize_t n = ::pwrite(fd, data, size, offset);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return errno;
            data += n;
            size -= static_cast<std::size_t>(n);
            offset += n;
        }
        return 0;
    }
    // After "a/b/x", the entry "a/b/y" finds "a/b" remembered and makes no call. A name without a
    // slash lies in the root itself and needs no parent.
    int makeParent(const std::string& path) {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos) return 0;
        const std::string parent = path.substr(0, slash);
        // Entries of one folder come together; its parents are made once.
        if (parent == lastParent_) return 0;
        if (auto madeParent = makeFolder(root_, parent, true); !madeParent) return madeParent.error().code();
        // Remembered only after success, so a folder that could not be made is never taken as
        // present.
        lastParent_ = parent;
        return 0;
    }

    // The descriptor, the limits and the progress are borrowed: the caller must keep all three
    // alive while this object is used.
    int root_;
    const ExtractLimits& limits_;
    ExtractProgress& progress_;
    std::string lastParent_;
};
} // namespace

Result<ExtractProgress> extractZip(int archiveFd, int targetDir, const std::string& name, const ExtractLimits& limits,
                                   const std::function<void(const ExtractProgress&)>& progress,
                                   const std::function<bool()>& cancelled) {
    // Spares the work when the name is taken; the rename at the end settles it. Links are not
    // followed, so even a dangling one counts as existing.
    struct stat st {};
    if (::fstatat(targetDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return failure(EEXIST, "already exists");
    ExtractProgress state;
    if (auto surveyed = survey(archiveFd, limits, state); !surveyed) return surveyed.error();
    // If the free space cannot be read, the test is passed over and a full disk shows up as a
    // write error. Blocks are widened to 64 bits before the multiplication: 1000 blocks of 4096
    // bytes are 4096000 bytes.
    struct statvfs space {};
    if (::fstatvfs(targetDir, &space) == 0 &&
        state.totalBytes > static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize)
        return failure(ENOSPC, "needs " + std::to_string(state.totalBytes >> 20) + " MiB, more than is free");

    // Made in the target's own folder, so that the final step is a rename within one directory and
    // copies nothing.
    const std::string work = workName("unzip", name);
    if (::mkdirat(targetDir, work.c_str(), 0755) != 0) return failure(errno, "cannot make the work folder");
    // Locked while the extraction lasts: a work folder whose lock is free is debris.
    FileDescriptor root(::openat(targetDir, work.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    lockWorkItem(root.get());
    // A lambda, so that every early return inside it passes through the single clean-up below.
    auto outcome = [&]() -> Result<void> {
        if (!root) return failure(errno, "cannot open the work folder");
        Archive reader = openZip(archiveFd);
        if (!reader) return failure(EINVAL, "not a zip archive");
        Extraction extraction(root.get(), limits, state);
        auto last = std::chrono::steady_clock::now();
        archive_entry* entry = nullptr;
        int status = 0;
        while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK || status == ARCHIVE_WARN) {
            // Asked once per entry, so a cancel takes effect before the next entry is written.
            if (cancelled && cancelled()) return failure(ECANCELED, "cancelled");
            // The survey counted these; a file changed since is held to the bound too.
            if (state.entries >= limits.maxEntries)
                return failure(EFBIG, "more than " + std::to_string(limits.maxEntries) + " entries");
            if (auto step = extraction.entry(reader.get(), entry); !step) return step;
            ++state.entries;
            // Reports come after whole entries and more than 100 ms apart. The last entries may go
            // unreported; their counts are in the returned state.
            const auto now = std::chrono::steady_clock::now();
            if (progress && now - last > std::chrono::milliseconds(100)) {
                last = now;
                progress(state);
            }
        }
        if (status != ARCHIVE_EOF)
            return failure(EINVAL, std::string("damaged archive: ") + archive_error_string(reader.get()));
        // Fails if something took the name since the check at the start, and leaves that in place.
        if (int error = renameNoReplace(targetDir, work, targetDir, name)) return failure(error, "cannot put it in place");
        return {};
    }();
    // The reader and the extraction are gone by now, while `root` stays open until the function
    // returns.
    if (!outcome) {
        removeTree(targetDir, work);
        return outcome.error();
    }
    return state;
}

} // namespace platform::services

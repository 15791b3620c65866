/*
 * Makes an append recoverable by keeping a small record beside the file. beginAppend notes the old
 * and new lengths and the file's identity, and returns with the record flushed and locked; the
 * caller then writes its bytes, flushes them and calls endAppend. settleJournal takes up a record
 * that is still there: once it has the lock it compares file and record, cuts back a partial
 * append and removes the record. The journal descriptor carries the lock, so it must stay open
 * between beginAppend and endAppend.
 */
#include "platform/services/files/AppendJournal.hpp"

#include "platform/services/files/FileStore.hpp"
#include "platform/services/files/PathResolution.hpp"
#include "platform/services/files/WorkItems.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace platform::services {

namespace {
constexpr std::string_view kJournalPrefix = ".lv-append-";

struct Record {
    std::uint64_t before = 0, after = 0, device = 0, inode = 0;
    std::string name;
};

// One line of four decimal numbers, then the name to the end of the text: parse splits at the
// first newline, so a name may hold newlines itself.
std::string describe(const Record& r) {
    return std::to_string(r.before) + " " + std::to_string(r.after) + " " + std::to_string(r.device) + " " +
           std::to_string(r.inode) + "\n" + r.name;
}

bool parse(const std::string& text, Record& r) {
    const auto line = text.find('\n');
    if (line == std::string::npos) return false;
    if (std::sscanf(text.substr(0, line).c_str(), "%" SCNu64 " %" SCNu64 " %" SCNu64 " %" SCNu64, &r.before, &r.after,
                    &r.device, &r.inode) != 4)
        return false;
    r.name = text.substr(line + 1);
    return !r.name.empty() && r.before <= r.after;
}

// The journal's lock; with `wait`, for a while: an append of another
// process that is stopped must not hold this one's thread for good.
bool lockSoon(int fd, bool wait) {
    // Two hundred tries with 10 ms between them come to about two seconds; without `wait` there is
    // one try and no sleep.
    for (int tries = wait ? 200 : 1; tries > 0; --tries) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (tries > 1) ::usleep(10000);
    }
    return false;
}

// Makes a changed name in the folder outlast a crash. The folder is opened again for reading
// because fsync refuses an O_PATH descriptor.
void syncFolder(int dir) {
    FileDescriptor folder(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) ::fsync(folder.get());
}
} // namespace

std::string appendJournalName(std::string_view name) {
    std::string out(kJournalPrefix);
    if (out.size() + name.size() <= kMaxNameBytes) return out.append(name);
    // Too long to carry whole: a hash of the name tells it apart (FNV-1a).
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    out.append(std::to_string(hash)).append("-");
    return out.append(name.substr(0, kMaxNameBytes - out.size()));
}

bool isAppendJournal(std::string_view name) { return name.starts_with(kJournalPrefix); }

int beginAppend(int dir, const std::string& name, int file, std::size_t length, FileDescriptor& journal) {
    struct stat st {};
    if (::fstat(file, &st) != 0) return errno;
    Record record{static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_size) + length,
                  static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), name};
    // Written whole under a work name and locked before it takes its name,
    // so no one ever reads half a journal or finds it unowned.
    const std::string work = workName("journal", name);
    journal = FileDescriptor(::openat(dir, work.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!journal) return errno;
    lockWorkItem(journal.get());
    const std::string text = describe(record);
    int error = writeAll(journal.get(), text.data(), text.size());
    if (!error && ::fsync(journal.get()) != 0) error = errno;
    // Not replacing keeps two appends to one file apart: a journal already under this name gives
    // EEXIST, which the caller sees as EBUSY.
    if (!error) error = renameNoReplace(dir, work, dir, appendJournalName(name));
    if (error) {
        ::unlinkat(dir, work.c_str(), 0);
        journal.reset();
        return error == EEXIST ? EBUSY : error;
    }
    // The journal's name must be on the disk before the caller writes a byte, or a crash could
    // leave a partial append with no record of the old length.
    syncFolder(dir);
    return 0;
}

void endAppend(int dir, const std::string& name, FileDescriptor& journal) {
    // Its removal need not reach the disk: a journal that comes back finds
    // the whole append there and leaves it.
    ::unlinkat(dir, appendJournalName(name).c_str(), 0);
    // Closed after the name is gone, so whoever then gets the lock in settleJournal finds a link
    // count of zero and leaves.
    journal.reset();
}

void settleJournal(int dir, const std::string& journalName, bool wait, const std::function<int()>& openFile) {
    FileDescriptor journal(::openat(dir, journalName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!journal) return;
    if (!lockSoon(journal.get(), wait)) return;
    struct stat st {};
    // Settled by someone else while this one waited for the lock.
    if (::fstat(journal.get(), &st) != 0 || st.st_nlink == 0 || !S_ISREG(st.st_mode)) return;
    // Four numbers of at most 20 digits and their separators take 84 bytes, so 128 beside the name
    // is enough.
    char buffer[kMaxNameBytes + 128];
    const ssize_t n = ::pread(journal.get(), buffer, sizeof buffer, 0);
    Record record;
    if (n > 0 && parse(std::string(buffer, static_cast<std::size_t>(n)), record)) {
        FileDescriptor file(openFile ? openFile()
                                     : ::openat(dir, record.name.c_str(),
                                                O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat now {};
        // The name may belong to another file by now, as when writeFile has renamed a new one over
        // it; device or inode then differ and its length is left alone.
        if (file && ::fstat(file.get(), &now) == 0 && S_ISREG(now.st_mode) &&
            static_cast<std::uint64_t>(now.st_dev) == record.device &&
            static_cast<std::uint64_t>(now.st_ino) == record.inode) {
            const auto size = static_cast<std::uint64_t>(now.st_size);
            // With 100 before and 120 after, a file of 110 bytes is cut to 100. One of 120 has the
            // whole append and one of 100 has none of it, so both stay.
            if (size > record.before && size != record.after &&
                ::ftruncate(file.get(), static_cast<off_t>(record.before)) == 0)
                ::fsync(file.get());
        }
    }
    ::unlinkat(dir, journalName.c_str(), 0);
}

void settleAppendAt(int root, const std::string& path) {
    auto at = openParentBelow(root, path);
    if (!at) return;
    const std::string journal = appendJournalName(at->name);
    struct stat st {};
    if (::fstatat(at->parent.get(), journal.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    settleJournal(at->parent.get(), journal, true,
                  [&] { return openBelow(root, path, O_WRONLY | O_NOCTTY | O_NONBLOCK); });
}

} // namespace platform::services

/*
 * Collects each entry's name and Unix mode from a zip archive's central directory, read straight
 * from the file. The end record is searched backwards through the file's tail; it, or the Zip64
 * record it leads to, gives the directory's count, size and offset. The directory is then loaded
 * whole and walked record by record. Reads name their offsets, so the descriptor's own position
 * does not move.
 */
#include "platform/services/zip/ZipDirectory.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace platform::services {

namespace {
constexpr std::size_t kEndRecord = 22;         // the end-of-directory record without its comment
constexpr std::size_t kMaxComment = 65535;
constexpr std::uint64_t kMaxDirectoryBytes = 64u << 20;

// Starts at the highest byte: the bytes 34 12 give 0x12 first, then 0x1234. Eight bytes are the
// most that fit.
std::uint64_t little(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
    return value;
}

// On success `out` holds exactly `size` bytes, so callers can index fixed fields without further
// checks. A file that ends early gives false.
bool readAt(int fd, std::uint64_t offset, std::size_t size, std::vector<unsigned char>& out) {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace

// A mode without type bits, such as the 0 of a writer that was not a Unix one, is not special.
// 0010644, a pipe, is; 0100644, a file, is not.
bool isSpecialUnixType(std::uint32_t mode) {
    const std::uint32_t type = mode & S_IFMT;
    return type != 0 && type != S_IFREG && type != S_IFDIR && type != S_IFLNK;
}

std::optional<std::vector<ZipDirectoryEntry>> readZipDirectory(int fd, std::uint64_t maxEntries) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kEndRecord)) return std::nullopt;
    const auto fileSize = static_cast<std::uint64_t>(st.st_size);
    // The comment's length is a 16-bit field, so the record starts within the last 22 + 65535 =
    // 65557 bytes.
    const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(fileSize, kEndRecord + kMaxComment));
    std::vector<unsigned char> buffer;
    if (!readAt(fd, fileSize - tail, tail, buffer)) return std::nullopt;
    // The end record is the last one whose comment reaches the file's end
    // exactly (a comment may itself hold the record's signature).
    std::size_t end = tail - kEndRecord + 1;
    bool found = false;
    // Steps down before it tests: a tail of 100 bytes is first tried at 78, the last place where
    // 22 bytes fit.
    while (!found && end > 0) {
        --end;
        found = std::memcmp(buffer.data() + end, "PK\5\6", 4) == 0 &&
                end + kEndRecord + little(&buffer[end + 20], 2) == tail;
    }
    if (!found) return std::nullopt;
    const std::uint64_t endAt = fileSize - tail + end;
    std::uint64_t count = little(&buffer[end + 10], 2);
    std::uint64_t size = little(&buffer[end + 12], 4);
    std::uint64_t offset = little(&buffer[end + 16], 4);
    if (count == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
        // Zip64: a locator just before the record names the larger one.
        std::vector<unsigned char> locator, record;
        if (endAt < 20 || !readAt(fd, endAt - 20, 20, locator) || std::memcmp(locator.data(), "PK\6\7", 4) != 0)
            return std::nullopt;
        const std::uint64_t at = little(&locator[8], 8);
        if (at + 56 > fileSize || !readAt(fd, at, 56, record) || std::memcmp(record.data(), "PK\6\6", 4) != 0)
            return std::nullopt;
        count = little(&record[32], 8);
        size = little(&record[40], 8);
        offset = little(&record[48], 8);
    }
    // Checked before the buffer is allocated. A size above endAt would also make the subtraction
    // below wrap around.
    if (count > maxEntries || size > kMaxDirectoryBytes || size > endAt) return std::nullopt;
    // Data before the archive (a self-extractor) shifts every offset: the
    // directory then ends where the end record starts.
    if (offset + size != endAt) offset = endAt - size;
    std::vector<unsigned char> directory;
    if (!readAt(fd, offset, static_cast<std::size_t>(size), directory)) return std::nullopt;

    std::vector<ZipDirectoryEntry> entries;
    std::size_t at = 0;
    while (entries.size() < count) {
        // Each record has 46 fixed bytes, so a count larger than the directory really holds ends
        // here and not beyond the buffer.
        if (at + 46 > directory.size() || std::memcmp(&directory[at], "PK\1\2", 4) != 0) return std::nullopt;
        const unsigned char* record = &directory[at];
        const auto nameLength = static_cast<std::size_t>(little(record + 28, 2));
        // Name, extra field and comment follow the fixed part: lengths of 5, 24 and 0 put the next
        // record 75 bytes on.
        const auto rest = nameLength + little(record + 30, 2) + little(record + 32, 2);
        if (at + 46 + rest > directory.size()) return std::nullopt;
        ZipDirectoryEntry entry;
        entry.name.assign(reinterpret_cast<const char*>(record + 46), nameLength);
        // The mode is the upper half of the external attributes: 0x81A40000 gives 0x81A4, which is
        // 0100644.
        if (record[5] == 3) entry.unixMode = static_cast<std::uint32_t>(little(record + 38, 4) >> 16);  // made on Unix
        entries.push_back(std::move(entry));
        at += 46 + rest;
    }
    return entries;
}

} // namespace platform::services

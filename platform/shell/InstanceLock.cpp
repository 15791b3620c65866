/*
 * Keeps one instance per folder through a non-blocking flock, and derives the bus name that
 * belongs to an app and folder. The lock lasts as long as the descriptor, which the InstanceLock
 * object owns and closes on destruction. Only a lock held elsewhere stops a launch; other failures
 * are logged and let it continue.
 */
#include "platform/shell/InstanceLock.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

namespace platform::shell {

std::optional<InstanceLock> InstanceLock::take(const std::string& folder, bool& heldElsewhere) {
    heldElsewhere = false;
    const std::string path = appendingPathComponent(folder, ".instance.lock");
    // An existing lock file is opened as it is, so a refused launch leaves no trace.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    // Only a missing file leads to creation. The folder error is ignored because the second open
    // then fails and reports it.
    if (fd < 0 && errno == ENOENT) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (fd < 0) return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another open of the file holds the lock; other errors leave the flag
        // false.
        heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return std::nullopt;
    }
    return InstanceLock(fd);
}

std::string instanceBusName(const std::string& appId, const std::string& folder, bool isDefaultFolder) {
    if (isDefaultFolder) return appId;
    // FNV-1a: stable across runs and builds, which std::hash need not be.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : folder) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char element[24];
    std::snprintf(element, sizeof element, "._%016llx", static_cast<unsigned long long>(hash));
    // Bus names stay within 255 characters.
    return appId.substr(0, 255 - std::char_traits<char>::length(element)) + element;
}

bool takeInstanceLock(const std::string& folder, std::optional<InstanceLock>& slot) {
    bool heldElsewhere = false;
    if (auto lock = InstanceLock::take(folder, heldElsewhere)) {
        // Moving sets the source's descriptor to -1, so destroying the temporary does not release
        // the lock.
        slot.emplace(std::move(*lock));
        return true;
    }
    if (heldElsewhere) {
        log::system(log::format("Another instance of this app is running on the Library folder %@; exiting.", {folder}));
        return false;
    }
    log::system(log::format("Cannot lock the Library folder %@; running without the one-instance check.", {folder}));
    return true;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

} // namespace platform::shell

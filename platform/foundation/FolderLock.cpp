/*
 * Takes an flock through a descriptor opened on the folder itself and keeps that descriptor as the
 * only record of ownership: fd_ is -1 when nothing is held. Moving an object hands the descriptor
 * on and leaves the source at -1, so just one object closes it.
 */
#include "platform/foundation/FolderLock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace platform {

Result<FolderLock> FolderLock::acquire(const std::string& folder, std::chrono::milliseconds patience) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Error::posix(errno, folder);
    // Polled rather than blocking, so a holder that hangs cannot hold us forever.
    constexpr auto kStep = std::chrono::milliseconds(20);
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FolderLock(fd);
        // Copied at once, since the calls below may change errno.
        int err = errno;
        if (err == EINTR) continue;
        if (err != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            return Error::posix(err, folder);
        }
        // The deadline is tested before the sleep, so a wait can overrun patience by about one
        // step, and zero patience still gets one attempt.
        std::this_thread::sleep_for(kStep);
    }
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        // Gives up the lock already held here, whose descriptor would otherwise leak.
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void FolderLock::release() {
    if (fd_ >= 0) ::close(fd_);  // closing the only descriptor drops the lock
    fd_ = -1;
}

} // namespace platform

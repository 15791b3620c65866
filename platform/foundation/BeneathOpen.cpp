/*
 * Opens a path below a folder through one raw openat2 call and keeps a process-wide flag, which
 * the first ENOSYS or EPERM turns off so that later calls answer ENOSYS without entering the
 * kernel.
 */
#include "platform/foundation/BeneathOpen.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int openBeneath(int root, const char* relative, int flags, mode_t mode) {
    if (!beneathOpenUsable().load(std::memory_order_relaxed)) {
        errno = ENOSYS;
        return -1;
    }
    open_how how{};
    how.flags = static_cast<unsigned>(flags);
    // openat2 rejects a nonzero mode with EINVAL when the flags create nothing.
    how.mode = (flags & O_CREAT) != 0 ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const int fd = static_cast<int>(::syscall(SYS_openat2, root, relative, &how, sizeof how));
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
        // EPERM is how seccomp sandboxes refuse an unknown system call.
        beneathOpenUsable().store(false, std::memory_order_relaxed);
        errno = ENOSYS;
    }
    return fd;
}

std::atomic<bool>& beneathOpenUsable() {
    static std::atomic<bool> usable{true};
    return usable;
}

} // namespace platform

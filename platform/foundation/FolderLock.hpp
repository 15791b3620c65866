#pragma once

#include <chrono>
#include <string>

#include "platform/foundation/Result.hpp"

namespace platform {

// An exclusive advisory lock (flock) on a folder, held while the object lives.
// Processes that take it on the same folder run one at a time; the kernel
// drops it when the holder exits, however it ends.
class FolderLock {
public:
    // Waits up to `patience` for the lock. Without it (the folder cannot be
    // opened, the file system has no locks, or another holder kept it too
    // long: EWOULDBLOCK) the error says why.
    static Result<FolderLock> acquire(const std::string& folder, std::chrono::milliseconds patience);

    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock() { release(); }

    bool held() const { return fd_ >= 0; }
    void release();

private:
    explicit FolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace platform

#pragma once

#include <optional>
#include <string>

namespace platform::shell {

// One running instance per Library folder: an advisory lock (flock) on a file
// in the folder, held for the life of the process and dropped by the kernel
// when it ends, however it ends.
class InstanceLock {
public:
    // Takes the lock, making the folder and the lock file when missing. When
    // another process holds it, returns nullopt without changing anything in
    // the folder; `heldElsewhere` tells that case from a folder that cannot
    // be used (which is not a reason to refuse a launch).
    static std::optional<InstanceLock> take(const std::string& folder, bool& heldElsewhere);

    InstanceLock(InstanceLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    InstanceLock& operator=(InstanceLock&&) = delete;
    InstanceLock(const InstanceLock&) = delete;
    ~InstanceLock();

private:
    explicit InstanceLock(int fd) : fd_(fd) {}
    int fd_;
};

// The session-bus name of one app on one Library folder: the app's id for
// its default folder (what the desktop file and the desktop expect), else
// the id with one more element derived from the folder's path.
std::string instanceBusName(const std::string& appId, const std::string& folder, bool isDefaultFolder);

// Takes the folder's lock for a host about to launch; false (after one line)
// when another instance holds it and the launch must not go on.
bool takeInstanceLock(const std::string& folder, std::optional<InstanceLock>& slot);

} // namespace platform::shell

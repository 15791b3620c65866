#pragma once

// Run as root, this test process gets a mount namespace of its own before
// its first test: there the system's trust store holds only a test CA, and
// small tmpfs folders can be mounted; nothing of it is seen outside. Not as
// root (or where unshare is refused), the cases that need it skip.

#include <cstddef>
#include <string>

namespace transfer_test {

// Empty when the private mounts are in place, else why not.
const std::string& withoutPrivateMounts();

// A certificate for 127.0.0.1 signed by the CA the process trusts.
struct TrustedServer {
    std::string cert, key;
};
const TrustedServer& trustedServer();

// A tmpfs of `bytes` at `path` (an empty folder) until dropped.
class SmallDisk {
public:
    SmallDisk(std::string path, std::size_t bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    // Free bytes, as statvfs tells them.
    std::size_t freeBytes() const;

private:
    std::string path_;
    bool mounted_ = false;
};

} // namespace transfer_test

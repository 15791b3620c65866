#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>

// A small tmpfs mounted at a folder for the life of the object, to meet real
// file-system limits (no space, read-only). Mounting needs CAP_SYS_ADMIN;
// without it mounted() is false and why() says so, and the test skips.
class ScratchFileSystem {
public:
    ScratchFileSystem(const std::string& path, const std::string& size, bool readOnly = false) : path_(path) {
        std::filesystem::create_directories(path);
        const std::string options = "size=" + size + ",mode=0755";
        if (::mount("tmpfs", path.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0) mounted_ = true;
        else why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
    }
    ~ScratchFileSystem() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    ScratchFileSystem(const ScratchFileSystem&) = delete;
    ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

private:
    std::string path_;
    bool mounted_ = false;
    std::string why_;
};

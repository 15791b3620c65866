/*
 * Prepares, once per process, the mounts that the TLS and full-disk cases depend on. A global
 * gtest environment enters a mount namespace, makes a CA and a server certificate with openssl,
 * and binds the CA over the system's trust file. The outcome sits in one shared State: its reason
 * text is emptied only after the last step, and the accessors and SmallDisk go by it.
 */
#include "transfer/PrivateMounts.hpp"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace transfer_test {
namespace {

constexpr const char* kSystemTrust = "/etc/ssl/certs/ca-certificates.crt";

// The reason starts filled, so asking before SetUp has run also counts as not available.
struct State {
    std::string why = "not set up";
    std::string folder;
    TrustedServer server;
};
// A local static is made on first use, whatever order the program's globals are initialised in.
State& state() {
    static State s;
    return s;
}

bool run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Before the first test, on the one thread there is: threads made later
// share the namespace, and no TLS database has been read yet.
class PrivateMounts : public testing::Environment {
public:
    void SetUp() override {
        State& s = state();
        if (::geteuid() != 0) {
            s.why = "not root: no private mount namespace";
            return;
        }
        // The new namespace starts as a copy whose mounts may still be shared with the original;
        // making everything below / private keeps later mounts from spreading out.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            s.why = std::string("unshare -m refused: ") + std::strerror(errno);
            return;
        }
        // mkdtemp replaces the X's in place, so the string must be writable and afterwards holds
        // the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "loopview-ca-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            s.why = "mkdtemp failed";
            return;
        }
        // Noted at once, so TearDown removes the folder even when a later step fails.
        s.folder = pattern;
        const std::string d = s.folder + "/";
        // The temporary stream closes at the semicolon, so openssl finds the file complete.
        // Clients match an IP address against subjectAltName, not the common name.
        std::ofstream(d + "ext.cnf") << "subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n";
        const bool made =
            run("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=loopview-test-ca -days 2 -keyout " + d +
                "ca.key -out " + d + "ca.pem -addext basicConstraints=critical,CA:TRUE -addext "
                "keyUsage=critical,keyCertSign,cRLSign") &&
            run("openssl req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout " + d + "server.key -out " + d +
                "server.csr") &&
            run("openssl x509 -req -in " + d + "server.csr -CA " + d + "ca.pem -CAkey " + d +
                "ca.key -CAcreateserial -days 2 -extfile " + d + "ext.cnf -out " + d + "server.pem");
        if (!made) {
            s.why = "openssl could not make the test CA";
            return;
        }
        // A bind mount needs an existing target; without that file this fails and the reason is
        // reported.
        if (::mount((d + "ca.pem").c_str(), kSystemTrust, nullptr, MS_BIND, nullptr) != 0) {
            s.why = std::string("cannot mount the test CA over ") + kSystemTrust + ": " + std::strerror(errno);
            return;
        }
        s.server = {d + "server.pem", d + "server.key"};
        s.why.clear();
    }
    void TearDown() override {
        // Only the mounts are private, the folder itself lies in the ordinary temp directory and
        // would remain. The error code keeps a failed removal from throwing.
        std::error_code ec;
        if (!state().folder.empty()) std::filesystem::remove_all(state().folder, ec);
    }
};

// Registered during static initialisation, before the tests run; gtest owns and deletes the
// object.
[[maybe_unused]] testing::Environment* const kMounts = testing::AddGlobalTestEnvironment(new PrivateMounts);

} // namespace

const std::string& withoutPrivateMounts() { return state().why; }
const TrustedServer& trustedServer() { return state().server; }

SmallDisk::SmallDisk(std::string path, std::size_t bytes) : path_(std::move(path)) {
    // Without the namespace, a mount made here would show up on the whole machine.
    if (!withoutPrivateMounts().empty()) return;
    std::filesystem::create_directories(path_);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH takes the mount away even while files in it are open, where a plain unmount would
    // fail as busy.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

std::size_t SmallDisk::freeBytes() const {
    struct statvfs fs {};
    if (::statvfs(path_.c_str(), &fs) != 0) return 0;
    // Blocks open to unprivileged users times the block size: 256 of 4096 bytes give 1048576.
    return static_cast<std::size_t>(fs.f_bavail) * fs.f_frsize;
}

} // namespace transfer_test

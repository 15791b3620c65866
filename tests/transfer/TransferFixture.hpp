#pragma once

// A download folder in the test's own base folders, and the test server
// (transfer_server.py) on the ports the suite holds.

#include "unit/services/ServiceHarness.hpp"

#include "platform/services/FileTransferService.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <thread>

extern char** environ;

namespace transfer_test {
namespace fs = std::filesystem;
namespace json = boost::json;
using platform::services::FileTransferService;

// tests/transfer/transfer_server.py on a port of its own, until dropped.
class TestServer {
public:
    TestServer(int port, const std::string& root, const std::string& log, const std::vector<std::string>& tls = {}) {
        const std::string script = fs::path(__FILE__).parent_path() / "transfer_server.py";
        std::vector<std::string> args = {"python3", script, std::to_string(port), root, log};
        args.insert(args.end(), tls.begin(), tls.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        EXPECT_EQ(posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char ready[7] = {};
        EXPECT_EQ(::read(out[0], ready, 6), 6) << "the test server did not start";
        ::close(out[0]);
    }
    ~TestServer() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

inline std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes) c = static_cast<char>(random());
    return bytes;
}

class FileTransferTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        fs::create_directories(base("data") + "/dl");
        fs::create_directories(root);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(kPort) + path; }
    // The second server's, in plain http or TLS as it was started.
    std::string otherUrl(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(kOtherPort) + path;
    }
    std::string requests() const { return TempDir::read(logFile); }
    std::vector<std::string> downloadFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(base("data") + "/dl")) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    CallAnswer download(const std::string& path, const std::string& target, json::value id = nullptr) {
        return call(*transfer, "download", {json::value(url(path)), "data", json::value(target), id});
    }

    static constexpr int kPort = 64790, kOtherPort = 64791;
    std::string root = home / "served";
    std::string logFile = home / "requests.log";
    std::string otherLog = home / "other-requests.log";
    std::shared_ptr<FileTransferService> transfer = make<FileTransferService>();
};

} // namespace transfer_test

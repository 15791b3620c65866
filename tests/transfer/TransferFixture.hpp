#pragma once

// A download folder in the test's own base folders, and the test server
// (transfer_server.py) on a port the kernel picks: fixed ports would be
// shared with whatever else runs on the machine, other test processes too.

#include "unit/services/ServiceHarness.hpp"

#include "platform/services/TransferPool.hpp"
#include "platform/services/transfer/FileTransferService.hpp"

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

// tests/transfer/transfer_server.py on a port of its own, until dropped;
// `port` is set to it once the server listens.
class TestServer {
public:
    TestServer(int& port, const std::string& root, const std::string& log, const std::vector<std::string>& tls = {}) {
        const std::string script = fs::path(__FILE__).parent_path() / "transfer_server.py";
        std::vector<std::string> args = {"python3", script, "0", root, log};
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
        // "ready PORT\n", however the pipe splits it.
        std::string ready;
        char c = 0;
        while (ready.size() < 32 && ::read(out[0], &c, 1) == 1 && c != '\n') ready += c;
        ::close(out[0]);
        std::smatch m;
        EXPECT_TRUE(std::regex_match(ready, m, std::regex(R"(ready (\d+))"))) << "the test server did not start";
        port = m.empty() ? 0 : std::stoi(m[1]);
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
    // The pool's threads end on their own after the last answer; one still
    // ending as the process exits can crash the sanitizer's leak check
    // (GLib's own pool threads are kept for that reason: ThreadsKept.cpp).
    void TearDown() override {
        for (int i = 0; i < 2000 && transferThreads() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    static int transferThreads() {
        int count = 0;
        std::error_code ec;
        for (const auto& task : fs::directory_iterator("/proc/self/task", ec)) {
            std::string name;
            std::getline(std::ifstream(task.path() / "comm"), name);
            if (name == platform::services::TransferPool::kThreadName) ++count;
        }
        return count;
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
    // The second server's, in plain http or TLS as it was started.
    std::string otherUrl(const std::string& scheme, const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(otherPort) + path;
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

    // The servers' ports, set as they start.
    int port = 0, otherPort = 0;
    std::string root = home / "served";
    std::string logFile = home / "requests.log";
    std::string otherLog = home / "other-requests.log";
    std::shared_ptr<FileTransferService> transfer = make<FileTransferService>();
};

} // namespace transfer_test

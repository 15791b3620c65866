// What a page cannot make the transfers cost: threads and descriptors under
// a real descriptor limit (prlimit), disk space on a small tmpfs, and bytes
// of a body without an announced length.

#include "transfer/PrivateMounts.hpp"
#include "transfer/TransferFixture.hpp"

#include "platform/shell/PluginAccess.hpp"
#include "platform/shell/ShellViewController.hpp"

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

using namespace transfer_test;

namespace {
// A port that takes connections into its backlog and never answers them;
// the kernel picks it, and `port` is set to it.
class SilentServer {
public:
    explicit SilentServer(int& port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 1024), 0);
        EXPECT_EQ(::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
        port = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }

private:
    int fd_;
};

std::size_t openDescriptors() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}));
}
std::size_t threads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
    return 0;
}

// The soft descriptor limit lowered for a test, as `prlimit --nofile` would.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft) {
        ::prlimit(0, RLIMIT_NOFILE, nullptr, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = soft;
        EXPECT_EQ(::prlimit(0, RLIMIT_NOFILE, &lowered, nullptr), 0);
    }
    ~DescriptorLimit() { ::prlimit(0, RLIMIT_NOFILE, &old_, nullptr); }

private:
    rlimit old_{};
};

const std::string kBusy = "Too many transfers: 4 run at once and 32 may wait; try again when one has ended.";
} // namespace

using TransferLimitsTest = FileTransferTest;

// 300 downloads to a server that never answers, with 256 descriptors: four
// run, 32 wait, the rest are refused at once; the process keeps its threads
// and descriptors, and once the page goes, transfers work again.
TEST_F(TransferLimitsTest, ManyTransfersToAServerThatNeverAnswersAreBounded) {
    TempDir::write(root + "/f.txt", "after the flood");
    TestServer server(port, root, logFile);
    SilentServer silent(otherPort);
    DescriptorLimit limit(256);
    std::vector<std::string> calls;
    for (int i = 0; i < 300; ++i)
        calls.push_back(start(*transfer, "download",
                              {json::value(otherUrl("http", "/never")), "data", json::value("dl/f" + std::to_string(i))}));
    std::size_t refused = 0;
    for (const auto& id : calls) {
        if (auto answer = log->settled(id)) {
            EXPECT_EQ(answer->text(), kBusy);
            ++refused;
        }
    }
    EXPECT_EQ(refused, 300u - FileTransferService::kMaxRunning - FileTransferService::kMaxWaiting);
    EXPECT_LT(threads(), 16u);
    EXPECT_LT(openDescriptors(), 128u);
    // Files still has descriptors to work with.
    TempDir::write(base("data") + "/still.txt", "yes");
    EXPECT_EQ(TempDir::read(base("data") + "/still.txt"), "yes");

    transfer->onReset();
    for (const auto& id : calls) {
        auto answer = log->wait(id, std::chrono::seconds(30));
        EXPECT_FALSE(answer.ok);
        if (answer.text() != kBusy) {
            EXPECT_NE(answer.text().find(": cancelled."), std::string::npos) << answer.text();
        }
    }
    auto after = download("/file/f.txt", "dl/after.txt");
    ASSERT_TRUE(after.ok) << after.text();
    EXPECT_EQ(downloadFolder(), std::vector<std::string>{"after.txt"});
}

// A body without a length stops at the page's bound, and one that
// announces more than it is refused before a byte is written; nothing of
// either stays on the disk.
TEST_F(TransferLimitsTest, ThePagesBoundStopsADownload) {
    TestServer server(port, root, logFile);
    json::object options{{"maxBytes", 1 << 20}};
    auto endless = download("/endless", "dl/endless.bin", options);
    EXPECT_FALSE(endless.ok);
    EXPECT_NE(endless.text().find("stopped at 1048576 bytes: the server announced no length and sent more"),
              std::string::npos)
        << endless.text();
    auto sized = download("/sized/2097152", "dl/sized.bin", options);
    EXPECT_FALSE(sized.ok);
    EXPECT_NE(sized.text().find("the server announces 2097152 bytes, more than the 1048576 allowed"), std::string::npos)
        << sized.text();
    EXPECT_TRUE(downloadFolder().empty());
    auto fits = download("/sized/1048576", "dl/fits.bin", json::object{{"maxBytes", 1 << 20}, {"id", "fits"}});
    EXPECT_TRUE(fits.ok) << fits.text();
    for (json::value bad : {json::value(0), json::value(-1), json::value(1.5), json::value("1")}) {
        auto answer = download("/sized/1", "dl/x.bin", json::object{{"maxBytes", bad}});
        EXPECT_EQ(answer.text(), "The maxBytes must be a whole number of at least 1.");
    }
    EXPECT_EQ(download("/sized/1", "dl/x.bin", json::value(7)).text(),
              "The id must be text, or the options an object {id, maxBytes}.");
}

// On a 16 MiB disk: an announced length that does not fit is refused before
// writing; a body without one stops before the disk is full. Either way the
// work file goes and the space is free again.
TEST_F(TransferLimitsTest, ADownloadNeverFillsTheDisk) {
    if (!withoutPrivateMounts().empty()) GTEST_SKIP() << withoutPrivateMounts();
    SmallDisk disk(base("data") + "/dl/small", 16 << 20);
    ASSERT_TRUE(disk.mounted());
    const std::size_t empty = disk.freeBytes();
    TestServer server(port, root, logFile);

    auto large = download("/sized/67108864", "dl/small/large.bin");
    EXPECT_FALSE(large.ok);
    EXPECT_NE(large.text().find("no space left: the server announces 67108864 bytes and"), std::string::npos)
        << large.text();
    auto endless = download("/endless", "dl/small/endless.bin");
    EXPECT_FALSE(endless.ok);
    EXPECT_NE(endless.text().find("no space left: stopped after"), std::string::npos) << endless.text();
    EXPECT_TRUE(fs::is_empty(base("data") + "/dl/small"));
    EXPECT_EQ(disk.freeBytes(), empty);

    // What fits still comes.
    auto fits = download("/sized/8388608", "dl/small/fits.bin");
    ASSERT_TRUE(fits.ok) << fits.text();
    EXPECT_EQ(fs::file_size(base("data") + "/dl/small/fits.bin"), 8388608u);
}

// The app's configuration sets the bound for bodies without a length; a
// page's maxBytes may lower it but never raise it.
TEST_F(TransferLimitsTest, TheAppsConfigurationBoundsABodyWithoutALength) {
    TempDir bundle;
    TempDir::write(bundle / "www/index.html", "<html></html>");
    TempDir::write(bundle / "config.json",
                   R"({"app": {"id": "org.example.Transfer"}, "fileTransfer": {"maxUnsizedDownloadBytes": 2097152}})");
    const std::string folder = home / "data/org.example.Transfer/files/dl";  // the app id names the base
    fs::create_directories(folder);
    auto controller = std::make_shared<platform::shell::ShellViewController>(bundle.path());
    controller->setStartPage("http://localhost:64000/");
    controller->view();
    ASSERT_EQ(controller->configuration().maxUnsizedDownloadBytes, 2097152u);
    platform::shell::attachPlugin(*transfer, controller, controller->webView());
    TestServer server(port, root, logFile);
    for (json::value options : {json::value(nullptr), json::value(json::object{{"maxBytes", 8 << 20}})}) {
        auto answer = download("/endless", "dl/endless.bin", options);
        EXPECT_NE(answer.text().find("stopped at 2097152 bytes: the server announced no length and sent more"),
                  std::string::npos)
            << answer.text();
    }
    // A length the server announces is not bound by it.
    auto sized = download("/sized/4194304", "dl/sized.bin");
    EXPECT_TRUE(sized.ok) << sized.text();
    EXPECT_EQ(fs::file_size(folder + "/sized.bin"), 4194304u);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}), 1);
}

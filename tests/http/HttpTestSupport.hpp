#pragma once

#include "platform/http/WebServer.hpp"
#include "support/AddressSanitizer.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <sys/resource.h>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace httptest {

// A content folder in a fresh temporary directory, with an "outside" folder
// beside it for traversal attempts.
class ContentTree {
public:
    ContentTree();
    ~ContentTree();
    ContentTree(const ContentTree&) = delete;
    ContentTree& operator=(const ContentTree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& outside() const { return outside_; }
    void write(const std::string& relative, const std::string& bytes) const;
    std::string read(const std::string& relative) const;

private:
    std::filesystem::path base_;
    std::filesystem::path root_;
    std::filesystem::path outside_;
};

// Bytes 0..n-1 of a fixed pattern, so any slice can be checked.
std::string patternBytes(std::size_t n);

// A server on a free port of the loopback addresses (never the app's range).
std::shared_ptr<platform::http::WebServer> startedServer(const std::filesystem::path& root);

struct Reply {
    int status = 0;
    std::multimap<std::string, std::string> headers;  // names lower-cased
    std::string body;
    bool has(const std::string& name) const { return headers.count(name) != 0; }
    std::string header(const std::string& name) const;
};

// "Host: 127.0.0.1:PORT\r\n", the field a request to the server must carry.
std::string hostField(std::uint16_t port);

// Runs curl (no URL clean-up, no compression asked) and parses what it got.
Reply curl(const std::string& url, const std::vector<std::string>& extraArgs = {});

// Sends raw bytes over a fresh connection and reads until the server
// closes (or the timeout passes); "" when the connection was reset.
std::string rawExchange(std::uint16_t port, const std::string& bytes, int timeoutMs = 5000);
// A connected TCP socket to 127.0.0.1:port, or -1.
int connectTo(std::uint16_t port, const char* address = "127.0.0.1");
// Waits until the peer closes; true when it did within the timeout.
bool waitForClose(int fd, int timeoutMs);

// The sanitizer runtimes open pipes to check memory before they report; with
// no descriptor left they report false faults, so such tests skip there.
inline constexpr bool kSanitizerRuntime = LOOPVIEW_TEST_ASAN;

// While it lives, the process can open no further descriptor (the soft
// RLIMIT_NOFILE is lowered to what is open and the gaps below are filled),
// so the next open, socket or accept fails with EMFILE.
class DescriptorsExhausted {
public:
    DescriptorsExhausted();
    ~DescriptorsExhausted();
    DescriptorsExhausted(const DescriptorsExhausted&) = delete;
    DescriptorsExhausted& operator=(const DescriptorsExhausted&) = delete;

private:
    rlimit saved_{};
    std::vector<int> fillers_;
};

// The local addresses of the sockets of this network namespace that listen
// on port, as text ("127.0.0.1", "::1", "0.0.0.0", "::"), from /proc/net.
std::set<std::string> listeningAddresses(std::uint16_t port);

// Output of a shell command.
std::string run(const std::string& command);

} // namespace httptest

namespace httptest {

// The sample site every serving test uses:
//   index.html, file1000.bin (1000 pattern bytes), big.bin (300 KiB), empty.txt,
//   style.css, noext, sub/index.html, list/ (A.txt b.txt file2.txt file10.txt
//   Zdir/ .hidden, a link and a fifo), utf/"é x.txt", amp/"a&b.txt",
//   inner-link -> index.html, linkfile -> ../outside/secret.txt,
//   linkdir -> ../outside, outside/secret.txt, outside/index.html,
//   privatedir -> ../www-private, a folder beside the content folder whose
//   name begins with the content folder's (www-private/secret.txt).
inline constexpr const char* kIndexHtml = "<html><body>top</body></html>\n";
void populate(const ContentTree& tree);

} // namespace httptest

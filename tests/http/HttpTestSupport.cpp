/*
 * Builds throwaway content folders on disk, starts a server over them and talks to it from
 * outside, either through the curl program or over plain sockets. A test usually fills a
 * ContentTree with populate(), passes its root to startedServer() and compares the answers with
 * patternBytes() or the files read back. The tree must outlive the requests, because its
 * destructor deletes the folder. Other helpers look at the process and the kernel: which addresses
 * listen on a port, and what happens once descriptors run out.
 */
#include "HttpTestSupport.hpp"

#include "support/CommandOutput.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace httptest {

ContentTree::ContentTree() {
    std::string templ = (fs::temp_directory_path() / "lv-http-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer.
    base_ = ::mkdtemp(templ.data());
    root_ = base_ / "www";
    outside_ = base_ / "outside";
    fs::create_directories(root_);
    fs::create_directories(outside_);
}

ContentTree::~ContentTree() {
    // The overload with an error code does not throw for a failed removal, which in a destructor
    // would end the process; a leftover folder is accepted.
    std::error_code ignored;
    fs::remove_all(base_, ignored);
}

void ContentTree::write(const std::string& relative, const std::string& bytes) const {
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before write() returns. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << bytes;
}

namespace {
// A file that cannot be opened gives "", the same as an empty one.
std::string readFile(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::array<char, 8192> chunk{};
        while (std::size_t n = std::fread(chunk.data(), 1, chunk.size(), f)) out.append(chunk.data(), n);
        std::fclose(f);
    }
    return out;
}
} // namespace

std::string ContentTree::read(const std::string& relative) const { return readFile((root_ / relative).string()); }

std::string patternBytes(std::size_t n) {
    std::string out(n, '\0');
    // 7 and 26 share no factor, so each run of 26 bytes holds every letter once, and i / 26 shifts
    // the next run by one: byte 0 is 'a', byte 1 'h', byte 26 'b'. The pattern repeats after 676
    // bytes.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<char>('a' + (i * 7 + i / 26) % 26);
    return out;
}

std::shared_ptr<platform::http::WebServer> startedServer(const fs::path& root) {
    auto server = platform::http::WebServer::create();
    server->addGETHandlerForBasePath("/", root.string(), "index.html", 3600, true);
    // Port 0 takes a free IPv4 port; the IPv6 one may be taken, so try again.
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (server->startWithPort(0, true)) return server;
    }
    // Records a failure without stopping the test, so the caller still gets a server, one that is
    // not started.
    ADD_FAILURE() << "no free port for the test server";
    return server;
}

std::string hostField(std::uint16_t port) { return "Host: 127.0.0.1:" + std::to_string(port) + "\r\n"; }

std::set<std::string> listeningAddresses(std::uint16_t port) {
    std::set<std::string> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // column names
        while (std::getline(in, line)) {
            // "  0: 0100007F:FA00 00000000:0000 0A ...": local address:port, remote, state (0A: listening)
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            auto colon = local.find(':');
            if (state != "0A" || colon == std::string::npos) continue;
            // The port is in hexadecimal: FA00 is 64000.
            if (std::stoul(local.substr(colon + 1), nullptr, 16) != port) continue;
            const std::string hex = local.substr(0, colon);
            // The kernel prints the address as 32-bit words in host order.
            unsigned char bytes[16] = {};
            // Eight digits make one word, so an IPv4 address has one and an IPv6 address four.
            // Copying the value in host order restores network order: on a little-endian machine
            // 0100007F is stored as 7F 00 00 01, which is 127.0.0.1.
            for (std::size_t word = 0; word * 8 < hex.size(); ++word) {
                auto value = static_cast<std::uint32_t>(std::stoul(hex.substr(word * 8, 8), nullptr, 16));
                std::memcpy(bytes + word * 4, &value, 4);
            }
            char text[INET6_ADDRSTRLEN] = {};
            ::inet_ntop(hex.size() == 8 ? AF_INET : AF_INET6, bytes, text, sizeof text);
            found.insert(text);
        }
    }
    return found;
}

// The name must be given in lower case, as curl() stores it. An absent field and an empty one both
// give ""; has() tells them apart.
std::string Reply::header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

std::string run(const std::string& command) { return testsupport::commandOutput(command); }

namespace {
std::string quoted(const std::string& arg) {
    std::string out = "'";
    for (char c : arg) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}
} // namespace

Reply curl(const std::string& url, const std::vector<std::string>& extraArgs) {
    char bodyTemplate[] = "/tmp/lv-curl-body-XXXXXX";
    // Only the name is needed, as curl opens the file itself.
    int fd = ::mkstemp(bodyTemplate);
    ::close(fd);
    // The head goes to standard output and the body to the file, so binary bodies never mix with
    // the lines parsed below.
    std::string command = "curl -s --path-as-is --max-time 10 -D - -o " + quoted(bodyTemplate);
    for (const auto& arg : extraArgs) command += " " + quoted(arg);
    command += " " + quoted(url);
    std::string head = run(command);

    Reply reply;
    std::istringstream lines(head);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Each status line starts afresh, so after an interim answer only the last one's status
        // and fields remain. In "HTTP/1.1 200 OK" the code begins at offset 9. With no answer at
        // all the status stays 0.
        if (line.rfind("HTTP/", 0) == 0) {
            reply.status = std::stoi(line.substr(9, 3));
            reply.headers.clear();
            continue;
        }
        auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        reply.headers.emplace(name, value);
    }
    reply.body = readFile(bodyTemplate);
    ::unlink(bodyTemplate);
    return reply;
}

int connectTo(std::uint16_t port, const char* address) {
    // Only IPv6 text contains a colon. The caller owns the returned descriptor and must close it.
    bool v6 = std::string(address).find(':') != std::string::npos;
    int fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int rc = -1;
    if (v6) {
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(port);
        ::inet_pton(AF_INET6, address, &sa.sin6_addr);
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } else {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool waitForClose(int fd, int timeoutMs) {
    std::array<char, 4096> chunk{};
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The time-out starts again after each chunk. Received bytes are thrown away, and a reset
        // counts as a close. The descriptor stays open for the caller.
        if (::poll(&p, 1, timeoutMs) <= 0) return false;
        ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0) return true;
    }
}

DescriptorsExhausted::DescriptorsExhausted() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    int highest = 2;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        highest = std::max(highest, std::stoi(entry.path().filename().string()));
    }
    rlimit lowered = saved_;
    // The limit is one above the highest open number. With 0, 1, 2 and 5 open it becomes 6, and
    // the fillers then take 3 and 4. The descriptor used to list the folder may be counted too; it
    // is closed by now, so its number is filled as well.
    lowered.rlim_cur = static_cast<rlim_t>(highest + 1);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers_.push_back(fd);
}

DescriptorsExhausted::~DescriptorsExhausted() {
    for (int fd : fillers_) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved_);
}

std::string rawExchange(std::uint16_t port, const std::string& bytes, int timeoutMs) {
    int fd = connectTo(port);
    if (fd < 0) return "";
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would kill the test process. Whatever the server answered before closing is still
        // read below.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string out;
    std::array<char, 4096> chunk{};
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) break;
        ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
        if (n <= 0) break;
        out.append(chunk.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

} // namespace httptest

namespace httptest {

// Call it once per tree: create_symlink throws when the link already exists.
void populate(const ContentTree& tree) {
    tree.write("index.html", kIndexHtml);
    tree.write("file1000.bin", patternBytes(1000));
    tree.write("big.bin", patternBytes(300 * 1024));
    tree.write("empty.txt", "");
    tree.write("style.css", "body{}");
    tree.write("noext", "x");
    tree.write("sub/index.html", "<p>sub</p>");
    for (const char* name : {"A.txt", "b.txt", "file2.txt", "file10.txt", ".hidden", "Zdir/x"}) {
        tree.write(std::string("list/") + name, "x");
    }
    fs::create_symlink("b.txt", tree.root() / "list" / "link");
    ::mkfifo((tree.root() / "list" / "pipe").c_str(), 0600);
    tree.write("utf/\xC3\xA9 x.txt", "x");
    tree.write("amp/a&b.txt", "x");
    std::ofstream(tree.outside() / "secret.txt") << "secret";
    std::ofstream(tree.outside() / "index.html") << "outside index";
    fs::create_symlink("index.html", tree.root() / "inner-link");
    // A relative target is resolved from the folder holding the link, so ".." here leads from www
    // to the folder above it.
    fs::create_symlink("../outside/secret.txt", tree.root() / "linkfile");
    fs::create_symlink("../outside", tree.root() / "linkdir");
    // Its path begins with the text of the root's path, so a plain prefix comparison would take it
    // for a folder inside the root.
    fs::create_directories(tree.root().parent_path() / "www-private");
    std::ofstream(tree.root().parent_path() / "www-private" / "secret.txt") << "secret";
    fs::create_symlink("../www-private", tree.root() / "privatedir");
}

} // namespace httptest

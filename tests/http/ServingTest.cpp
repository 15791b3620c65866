// The server over real sockets, seen by real clients (curl, Node.js).
#include "HttpTestSupport.hpp"

#include "platform/http/HttpDate.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>

using httptest::curl;

namespace {

// Each test gets its own fixture object, tree and server, so a test can replace files or send the
// server to the background without preparing for the next one.
class ServingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The files are in place before the server starts, and the port is read from the running
        // server, so no test relies on a fixed port number.
        httptest::populate(tree);
        server = httptest::startedServer(tree.root());
        base = "http://127.0.0.1:" + std::to_string(server->port());
    }

    // Members are destroyed in reverse order of declaration, so the fixture lets go of the server
    // before the tree it serves goes away.
    httptest::ContentTree tree;
    std::shared_ptr<platform::http::WebServer> server;
    std::string base;
};

} // namespace

// Both addresses must give the same bytes under different header rules: the top page may not be
// reused unchecked and offers no ranges, while the named file may be cached for an hour and does
// offer them.
TEST_F(ServingTest, IndexFileAtTheTopAndByName) {
    auto top = curl(base + "/");
    EXPECT_EQ(top.status, 200);
    EXPECT_EQ(top.body, httptest::kIndexHtml);
    EXPECT_EQ(top.header("cache-control"), "no-cache");
    EXPECT_FALSE(top.has("accept-ranges"));

    auto named = curl(base + "/index.html");
    EXPECT_EQ(named.status, 200);
    EXPECT_EQ(named.body, top.body);
    EXPECT_EQ(named.header("cache-control"), "max-age=3600, public");
    EXPECT_EQ(named.header("accept-ranges"), "bytes");
    EXPECT_EQ(named.header("connection"), "Close");
    EXPECT_EQ(named.header("server"), "loopview");
    EXPECT_EQ(named.header("content-type"), "text/html");
    EXPECT_EQ(named.header("content-length"), std::to_string(named.body.size()));
    // Only the shape is checked, three decimal numbers with slashes between them, because the
    // values depend on the file.
    EXPECT_TRUE(std::regex_match(named.header("etag"), std::regex("[0-9]+/[0-9]+/[0-9]+")));
    // Matches dates such as "Sun, 06 Nov 1994 08:49:37 GMT". The day always has two digits, and
    // regex_match must cover the whole value, so trailing text fails too.
    std::regex httpDate("[A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT");
    EXPECT_TRUE(std::regex_match(named.header("date"), httpDate)) << named.header("date");
    EXPECT_TRUE(std::regex_match(named.header("last-modified"), httpDate));
    EXPECT_FALSE(named.has("content-encoding"));
}

TEST_F(ServingTest, WholeFilesOfEverySize) {
    for (const char* name : {"file1000.bin", "big.bin", "empty.txt", "style.css"}) {
        // With --compressed curl offers to accept encoded bodies and would decode them unasked.
        // The content-encoding check below is therefore what shows that the files went out plain
        // even when compression was on offer.
        auto reply = curl(base + "/" + name, {"--compressed"});
        EXPECT_EQ(reply.status, 200) << name;
        EXPECT_EQ(reply.body, tree.read(name)) << name;
        EXPECT_FALSE(reply.has("content-encoding")) << name;
    }
}

TEST_F(ServingTest, RangesOverTheWire) {
    const std::string bytes = tree.read("file1000.bin");
    // Both ends of a range are inclusive, so 0-99 is 100 bytes and matches substr(0, 100).
    auto first = curl(base + "/file1000.bin", {"-H", "Range: bytes=0-99"});
    EXPECT_EQ(first.status, 206);
    EXPECT_EQ(first.header("content-range"), "bytes 0-99/1000");
    EXPECT_EQ(first.body, bytes.substr(0, 100));

    // A range without a start counts from the end: the last 100 of 1000 bytes begin at offset 900.
    auto last = curl(base + "/file1000.bin", {"-H", "Range: bytes=-100"});
    EXPECT_EQ(last.status, 206);
    EXPECT_EQ(last.body, bytes.substr(900));

    // Valid offsets run from 0 to 999, so 1000 is the first one past the end. The expected answer
    // there is 404 with an empty body, not 416.
    auto past = curl(base + "/file1000.bin", {"-H", "Range: bytes=1000-"});
    EXPECT_EQ(past.status, 404);
    EXPECT_EQ(past.body, "");

    // A range deep in a large file, across several pieces.
    const std::string big = tree.read("big.bin");
    auto middle = curl(base + "/big.bin", {"-H", "Range: bytes=100000-250000"});
    EXPECT_EQ(middle.status, 206);
    EXPECT_EQ(middle.header("content-range"), "bytes 100000-250000/" + std::to_string(big.size()));
    // The length is 250000 - 100000 + 1 = 150001, since the last byte is included.
    EXPECT_EQ(middle.body, big.substr(100000, 150001));
}

TEST_F(ServingTest, ConditionalGetAnswersNotModified) {
    auto first = curl(base + "/file1000.bin");
    // The ETag goes back exactly as received. The 304 must repeat both validators but carry no
    // cache-control.
    auto again = curl(base + "/file1000.bin", {"-H", "If-None-Match: " + first.header("etag")});
    EXPECT_EQ(again.status, 304);
    EXPECT_EQ(again.body, "");
    EXPECT_EQ(again.header("etag"), first.header("etag"));
    EXPECT_EQ(again.header("last-modified"), first.header("last-modified"));
    EXPECT_FALSE(again.has("cache-control"));

    // The date sent equals the file's own, so this pins the boundary: an equal time counts as not
    // modified.
    auto since = curl(base + "/file1000.bin", {"-H", "If-Modified-Since: " + first.header("last-modified")});
    EXPECT_EQ(since.status, 304);
}

TEST_F(ServingTest, HeadIsGetWithoutTheBody) {
    // The clock may tick between the two requests, so the Date value is cut out before comparing.
    // The line end stays in both heads. If there is no Date field, erase throws and the test
    // fails.
    auto withoutDate = [](std::string head) {
        auto at = head.find("Date: ");
        return head.erase(at, head.find("\r\n", at) - at);
    };
    const std::string host = httptest::hostField(server->port());
    // The heads are compared whole, status line and lengths included, so HEAD has to announce what
    // GET would send for a page, a large file, a listing and an error alike. Raw exchanges are
    // used because an HTTP client could hide stray bytes after the head.
    for (const char* path : {"/", "/index.html", "/big.bin", "/list/", "/missing"}) {
        std::string get = httptest::rawExchange(server->port(), std::string("GET ") + path + " HTTP/1.1\r\n" + host + "\r\n");
        std::string head = httptest::rawExchange(server->port(), std::string("HEAD ") + path + " HTTP/1.1\r\n" + host + "\r\n");
        auto end = head.find("\r\n\r\n");
        // Stops here when there is no blank line, because npos + 4 would wrap around and make the
        // checks below meaningless.
        ASSERT_NE(end, std::string::npos) << path;
        EXPECT_EQ(end + 4, head.size()) << path;  // nothing after the headers
        EXPECT_EQ(withoutDate(head), withoutDate(get.substr(0, get.find("\r\n\r\n") + 4))) << path;
    }
}

TEST_F(ServingTest, OtherMethodsAnswer501WithoutBody) {
    // BREW is not a standard HTTP method, so a name the server cannot know must get the same
    // answer as the familiar ones.
    for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS", "BREW"}) {
        // The request carries a body of 7 bytes, and curl must still get a readable answer to it.
        auto reply = curl(base + "/index.html", {"-X", method, "--data", "payload"});
        EXPECT_EQ(reply.status, 501) << method;
        EXPECT_EQ(reply.body, "") << method;
        EXPECT_FALSE(reply.has("cache-control")) << method;
    }
}

TEST_F(ServingTest, TraversalNeverLeavesTheContentFolder) {
    // The path goes down one folder and up two, which is one step above the top, and must still
    // end at the top's index.html.
    EXPECT_EQ(curl(base + "/a/../../index.html").body, httptest::kIndexHtml);
    // The climbs are written both plainly and escaped: %2e is a dot and %2f a slash, so
    // "%2e%2e%2f" decodes to "../". A check made only before decoding would miss those.
    for (const char* path : {"/../outside/secret.txt", "/../../../../etc/passwd", "/%2e%2e/outside/secret.txt",
                             "/%2e%2e%2foutside%2fsecret.txt", "/linkdir/secret.txt", "/linkdir/", "/linkfile",
                             "/inner-link", "/privatedir/secret.txt", "/../www-private/secret.txt"}) {
        auto reply = curl(base + path);
        EXPECT_EQ(reply.status, 404) << path;
        // Checked besides the status, so that an error page quoting the content or the requested
        // name would fail as well.
        EXPECT_EQ(reply.body.find("secret"), std::string::npos) << path;
    }
}

TEST_F(ServingTest, ListingPageByteForByte) {
    auto reply = curl(base + "/list/");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("content-type"), "text/html; charset=utf-8");
    EXPECT_EQ(reply.header("cache-control"), "max-age=3600, public");
    // The order ignores case and compares runs of digits as numbers: file2 comes before file10,
    // and Zdir comes last. Plain byte order would put Zdir before b.txt and file10 before file2.
    // Folders are sorted among the files and end in a slash.
    EXPECT_EQ(reply.body,
              "<!DOCTYPE html>\n"
              "<html><head><meta charset=\"utf-8\"></head><body>\n"
              "<ul>\n"
              "<li><a href=\"A.txt\">A.txt</a></li>\n"
              "<li><a href=\"b.txt\">b.txt</a></li>\n"
              "<li><a href=\"file2.txt\">file2.txt</a></li>\n"
              "<li><a href=\"file10.txt\">file10.txt</a></li>\n"
              "<li><a href=\"Zdir/\">Zdir/</a></li>\n"
              "</ul>\n"
              "</body></html>\n");

    // The link escapes each UTF-8 byte and the space, while the visible text keeps the raw bytes,
    // which the page's charset declaration makes readable.
    EXPECT_NE(curl(base + "/utf/").body.find("<li><a href=\"%C3%A9%20x.txt\">\xC3\xA9 x.txt</a></li>\n"),
              std::string::npos);
    // A name that would be markup is shown as text.
    EXPECT_NE(curl(base + "/amp/").body.find("<li><a href=\"a%26b.txt\">a&amp;b.txt</a></li>\n"), std::string::npos);
    // The escaped link leads back to the file.
    EXPECT_EQ(curl(base + "/utf/%C3%A9%20x.txt").status, 200);
}

TEST_F(ServingTest, ListensOnTheLoopbackAddressesOnly) {
    EXPECT_EQ(httptest::listeningAddresses(server->port()), (std::set<std::string>{"127.0.0.1", "::1"}));
    // Back from the background, the same.
    server->applicationDidEnterBackground();
    // In the background the server must hold no listening socket on its port at all.
    EXPECT_TRUE(httptest::listeningAddresses(server->port()).empty());
    server->applicationWillEnterForeground();
    EXPECT_EQ(httptest::listeningAddresses(server->port()), (std::set<std::string>{"127.0.0.1", "::1"}));
}

TEST_F(ServingTest, IPv6LoopbackServesToo) {
    // An IPv6 address needs brackets in a URL, or its colons would run into the port. Both
    // loopback addresses share one port number.
    auto reply = curl("http://[::1]:" + std::to_string(server->port()) + "/index.html");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, httptest::kIndexHtml);
}

TEST_F(ServingTest, NodeClientReadsWellFormedAnswers) {
    // Node's parser is strict about framing; each answer must parse and its
    // body must match its Content-Length.
    std::string script = R"JS(
const http = require('http');
const port = Number(process.argv[2]);
const cases = [['GET','/index.html',{}], ['GET','/big.bin',{}], ['GET','/file1000.bin',{Range:'bytes=10-19'}],
               ['HEAD','/big.bin',{}], ['GET','/missing',{}], ['POST','/',{}], ['GET','/list/',{}]];
(async () => {
  for (const [method, path, headers] of cases) {
    await new Promise((resolve) => {
      const req = http.request({host:'127.0.0.1', port, method, path, headers}, (res) => {
        let n = 0;
        res.on('data', (c) => { n += c.length; });
        res.on('end', () => { console.log(method, path, res.statusCode, n, res.headers['content-length'] || '-'); resolve(); });
      });
      req.on('error', (e) => { console.log(method, path, 'error', e.message); resolve(); });
      req.end();
    });
  }
})();
)JS";
    std::string file = (tree.outside() / "client.js").string();
    {
        // The inner block closes the file before node starts, so the buffered script is on disk in
        // full when it is read.
        FILE* f = std::fopen(file.c_str(), "w");
        std::fwrite(script.data(), 1, script.size(), f);
        std::fclose(f);
    }
    // Error output is merged in, so a script that crashes shows its message in the failed
    // comparison.
    std::string out = httptest::run("node " + file + " " + std::to_string(server->port()) + " 2>&1");
    const std::string bigSize = std::to_string(300 * 1024);
    // Each line holds method, path, status, body bytes counted and Content-Length, with "-" when
    // that field is absent. HEAD on big.bin thus counts 0 bytes but announces 307200, and the 404
    // and 501 answers have no length. The script awaits each request before the next, which keeps
    // the lines in order.
    EXPECT_EQ(out, "GET /index.html 200 " + std::to_string(std::string(httptest::kIndexHtml).size()) + " " +
                       std::to_string(std::string(httptest::kIndexHtml).size()) + "\n" +
                       "GET /big.bin 200 " + bigSize + " " + bigSize + "\n" +
                       "GET /file1000.bin 206 10 10\n"
                       "HEAD /big.bin 200 0 " + bigSize + "\n" +
                       "GET /missing 404 0 -\n"
                       "POST / 501 0 -\n"
                       "GET /list/ 200 " + curl(base + "/list/").header("content-length") + " " +
                       curl(base + "/list/").header("content-length") + "\n");
}

// Answers that do not fit the socket at once, read by a client that pauses
// between reads: every byte arrives, in order, whichever way the body goes
// (a small file gathered with the head, a large one by sendfile with its
// unsent queue bounded).
TEST_F(ServingTest, AnswersLargerThanTheSocketReachASlowReaderWhole) {
    // The small body is 30720 bytes. The large one is 3145745, where the extra 17 bytes make sure
    // that its last piece is a partial one.
    tree.write("small.bin", httptest::patternBytes(30 * 1024));
    tree.write("large.bin", httptest::patternBytes(3 * 1024 * 1024 + 17));
    for (const char* name : {"small.bin", "large.bin"}) {
        int fd = httptest::connectTo(server->port());
        ASSERT_GE(fd, 0);
        const std::string request = std::string("GET /") + name + " HTTP/1.1\r\n" + httptest::hostField(server->port()) + "\r\n";
        // MSG_NOSIGNAL turns a connection closed by the server into a failed assertion instead of
        // a SIGPIPE that ends the whole test program.
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        std::string received;
        char chunk[4096];
        for (int reads = 0;; ++reads) {
            ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            // Zero means that the server closed the connection, which is how the end of the answer
            // is recognised here. An error ends the loop too, and the body comparison then shows
            // what is lacking.
            if (got <= 0) break;
            received.append(chunk, static_cast<std::size_t>(got));
            // Sleeps after the first read and then after every 16th, so at most 64 KiB is taken
            // between pauses. The large file needs at least 769 reads and so gets 49 pauses or
            // more.
            if (reads % 16 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(fd);
        auto split = received.find("\r\n\r\n");
        ASSERT_NE(split, std::string::npos) << name;
        EXPECT_EQ(received.compare(0, 15, "HTTP/1.1 200 OK"), 0) << name;
        EXPECT_EQ(received.substr(split + 4), tree.read(name)) << name;
    }
}

// What a cache and a resumed download rely on, seen by curl: validators of
// another version never earn a 304, and a resume of a file that changed
// since it began starts over with the whole new file.
TEST_F(ServingTest, ValidatorsOfAnotherVersionGetTheWholeCurrentFile) {
    auto first = curl(base + "/file1000.bin");
    ASSERT_EQ(first.status, 200);
    // One day ahead. By this date alone the file would count as unmodified, so the 200 below shows
    // that the ETag that does not match decides.
    const std::string later = platform::http::formatHttpDate(std::time(nullptr) + 86400);
    auto stale = curl(base + "/file1000.bin", {"-H", "If-None-Match: 1/2/3", "-H", "If-Modified-Since: " + later});
    EXPECT_EQ(stale.status, 200);
    EXPECT_EQ(stale.body, tree.read("file1000.bin"));

    // The validator still fits the file, so the range is honoured and bytes 500 to 999 arrive.
    auto resumed = curl(base + "/file1000.bin", {"-H", "Range: bytes=500-", "-H", "If-Range: " + first.header("etag")});
    EXPECT_EQ(resumed.status, 206);
    EXPECT_EQ(resumed.body, tree.read("file1000.bin").substr(500));

    const std::string replaced = std::string(1200, 'N');
    tree.write("file1000.bin", replaced);
    // HTTP dates count whole seconds, and the rewrite may fall in the same second as the first
    // version. Moving the time by 10 seconds makes Last-Modified differ for certain.
    std::filesystem::last_write_time(tree.root() / "file1000.bin",
                                     std::filesystem::last_write_time(tree.root() / "file1000.bin") + std::chrono::seconds(10));
    for (const std::string& validator : {first.header("etag"), first.header("last-modified")}) {
        // The new file has 1200 bytes, so bytes=500- would be a valid range in it. Only the
        // outdated validator explains a full 200 answer.
        auto again = curl(base + "/file1000.bin", {"-H", "Range: bytes=500-", "-H", "If-Range: " + validator});
        EXPECT_EQ(again.status, 200) << validator;
        EXPECT_EQ(again.body, replaced) << validator;
        EXPECT_FALSE(again.has("content-range")) << validator;
    }
}

// A browser-like client refuses a WebAssembly module or a manifest of the
// wrong type; Node's fetch and WebAssembly.instantiateStreaming are as strict.
TEST_F(ServingTest, WebTypesReachAStrictClient) {
    // The length is given because the text contains zero bytes, which would end it early. These 8
    // bytes, the magic number and version 1, form the smallest valid module.
    tree.write("add.wasm", std::string("\0asm\x01\0\0\0", 8));
    tree.write("app.webmanifest", "{}");
    tree.write("mod.mjs", "export default 1;\n");
    EXPECT_EQ(curl(base + "/app.webmanifest").header("content-type"), "application/manifest+json");
    EXPECT_EQ(curl(base + "/mod.mjs").header("content-type"), "text/javascript");
    // instantiateStreaming rejects a response whose type is not application/wasm, and the script
    // then prints that error in place of "instantiated".
    const std::string script = "WebAssembly.instantiateStreaming(fetch(process.argv[2]))"
                               ".then(() => console.log('instantiated'), (e) => console.log(String(e)));";
    std::string file = (tree.outside() / "wasm.js").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before node reads it.
    std::ofstream(file) << script;
    EXPECT_EQ(httptest::run("node " + file + " " + base + "/add.wasm 2>&1"), "instantiated\n");
}

// The request handler as a pure function: request head in, response out.
#include "HttpTestSupport.hpp"

#include "platform/http/HttpDate.hpp"
#include "platform/http/Router.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace platform::http;
namespace bhttp = boost::beast::http;

namespace {

// The port the routers of these tests answer for; no socket is opened.
constexpr std::uint16_t kPort = 64123;
// Includes the port because the router refuses a Host field that names localhost without it.
const std::string kHost = "localhost:" + std::to_string(kPort);

// Calls Router::respond directly on a freshly populated content folder. The bool parameter selects
// how the handler resolves paths, so each TEST_P runs once per way and must get the same answers
// from both.
class RouterTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The switch belongs to the class, not to one handler, so it outlives this test's router
        // and has to be put back in TearDown.
        DirectoryHandler::setBeneathOpenEnabled(GetParam());
        httptest::populate(tree);
        router.add(DirectoryHandler("/", tree.root().string(), "index.html", 3600, true));
        // Needed before the first request: without a port the router answers misdirected_request
        // even to a local name.
        router.setPort(kPort);
    }
    // Leaves the switch on for tests that use a Router without this fixture and so never set it
    // themselves.
    void TearDown() override { DirectoryHandler::setBeneathOpenEnabled(true); }

    // Builds an HTTP/1.1 request head (version 11) with a valid Host and returns the router's
    // answer. The extra headers go in with set, which replaces a field of the same name: passing a
    // host overrides kHost, and repeating a name keeps only the last value.
    Response get(const std::string& target, std::initializer_list<std::pair<bhttp::field, std::string>> headers = {},
                 bhttp::verb method = bhttp::verb::get) {
        RequestHead request;
        request.method(method);
        request.target(target);
        request.version(11);
        request.set(bhttp::field::host, kHost);
        for (const auto& [name, value] : headers) request.set(name, value);
        return router.respond(request);
    }

    static std::string field(const Response& r, bhttp::field name) {
        auto it = r.headers.find(name);
        return it == r.headers.end() ? std::string("<none>") : std::string(it->value());
    }

    // Rebuilds the expected ETag from the file itself: inode, modification seconds and
    // nanoseconds, joined by slashes and without quotes. Inode 42 modified at 1700000000 s and 5
    // ns gives "42/1700000000/5". The file must exist, as the text is made from whatever stat
    // filled in.
    std::string etagOf(const std::string& relative) {
        struct stat st {};
        ::stat((tree.root() / relative).c_str(), &st);
        return std::to_string(st.st_ino) + "/" + std::to_string(st.st_mtim.tv_sec) + "/" +
               std::to_string(st.st_mtim.tv_nsec);
    }

    // Declared before the router so that it is destroyed after it and outlives the handler
    // pointing at its root.
    httptest::ContentTree tree;
    Router router;
};

} // namespace

TEST_P(RouterTest, AnswersEachKindOfItem) {
    struct Case {
        const char* target;
        bhttp::status status;
        const char* cacheControl;
        const char* acceptRanges;
        const char* contentType;
    };
    // The 3600 is the cache age given to the handler in SetUp; the two must change together.
    const char* cacheable = "max-age=3600, public";
    // The same index file is answered in two ways: reached through its folder it is no-cache and
    // offers no ranges, asked for by name it is cacheable and offers them. Leading ".." segments
    // cannot climb out: "/a/../../index.html" ends up as index.html and is served, while the
    // encoded "/%2e%2e/outside/secret.txt" is looked up as outside/secret.txt within the folder
    // and is not found.
    for (auto c : std::initializer_list<Case>{
             {"/", bhttp::status::ok, "no-cache", "<none>", "text/html"},
             {"/sub", bhttp::status::ok, "no-cache", "<none>", "text/html"},
             {"/sub/", bhttp::status::ok, "no-cache", "<none>", "text/html"},
             {"/index.html", bhttp::status::ok, cacheable, "bytes", "text/html"},
             {"/list/", bhttp::status::ok, cacheable, "<none>", "text/html; charset=utf-8"},
             {"/style.css", bhttp::status::ok, cacheable, "bytes", "text/css"},
             {"/noext", bhttp::status::ok, cacheable, "bytes", "application/octet-stream"},
             {"/empty.txt", bhttp::status::ok, cacheable, "bytes", "text/plain"},
             {"/missing", bhttp::status::not_found, "<none>", "<none>", "<none>"},
             {"/list/link", bhttp::status::not_found, "<none>", "<none>", "<none>"},
             {"/list/pipe", bhttp::status::not_found, "<none>", "<none>", "<none>"},
             {"/inner-link", bhttp::status::not_found, "<none>", "<none>", "<none>"},
             {"/linkfile", bhttp::status::not_found, "<none>", "<none>", "<none>"},
             {"/linkdir", bhttp::status::not_found, "<none>", "<none>", "<none>"},
             {"/linkdir/", bhttp::status::not_found, "<none>", "<none>", "<none>"},
             {"/linkdir/secret.txt", bhttp::status::not_found, "<none>", "<none>", "<none>"},
             {"/linkdir/index.html", bhttp::status::not_found, "<none>", "<none>", "<none>"},
             // A folder beside this one whose name starts with this one's.
             {"/privatedir/secret.txt", bhttp::status::not_found, "<none>", "<none>", "<none>"},
             {"/privatedir/", bhttp::status::not_found, "<none>", "<none>", "<none>"},
             {"/a/../../index.html", bhttp::status::ok, cacheable, "bytes", "text/html"},
             {"/%2e%2e/outside/secret.txt", bhttp::status::not_found, "<none>", "<none>", "<none>"},
             {"/..%2F..%2Foutside%2Fsecret.txt", bhttp::status::not_found, "<none>", "<none>", "<none>"},
             {"/index.html?v=2", bhttp::status::ok, cacheable, "bytes", "text/html"},
             {"/%zz", bhttp::status::bad_request, "<none>", "<none>", "<none>"},
         }) {
        Response r = get(c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(field(r, bhttp::field::cache_control), c.cacheControl) << c.target;
        EXPECT_EQ(field(r, bhttp::field::accept_ranges), c.acceptRanges) << c.target;
        EXPECT_EQ(field(r, bhttp::field::content_type), c.contentType) << c.target;
        EXPECT_EQ(field(r, bhttp::field::connection), "Close") << c.target;
        EXPECT_EQ(field(r, bhttp::field::server), "loopview") << c.target;
        // The value depends on the clock, so only its format is checked, by parsing it.
        EXPECT_TRUE(parseHttpDate(field(r, bhttp::field::date))) << c.target;
        // An answer other than 200 sends no body and also leaves Content-Length out, instead of
        // giving it as 0.
        if (r.status != bhttp::status::ok) {
            EXPECT_FALSE(r.sendBody) << c.target;
            EXPECT_EQ(field(r, bhttp::field::content_length), "<none>") << c.target;
        } else {
            // The announced length must equal what the response will really send, whether that is
            // a file or a generated listing.
            EXPECT_EQ(field(r, bhttp::field::content_length), std::to_string(r.bodyLength())) << c.target;
        }
    }
}

TEST_P(RouterTest, FileAnswersCarryValidators) {
    Response r = get("/file1000.bin");
    EXPECT_EQ(field(r, bhttp::field::etag), etagOf("file1000.bin"));
    struct stat st {};
    ::stat((tree.root() / "file1000.bin").c_str(), &st);
    // An HTTP date holds whole seconds, so the nanoseconds of the modification time show up only
    // in the ETag.
    EXPECT_EQ(field(r, bhttp::field::last_modified), formatHttpDate(st.st_mtim.tv_sec));
    EXPECT_EQ(field(r, bhttp::field::content_type), "application/octet-stream");
    // The body is described as a slice of the file, an offset and a length; a plain GET covers all
    // 1000 bytes from 0.
    EXPECT_TRUE(r.hasFileBody());
    EXPECT_EQ(r.fileOffset, 0u);
    EXPECT_EQ(r.fileLength, 1000u);
    // The listing is not a file answer.
    EXPECT_EQ(field(get("/list/"), bhttp::field::etag), "<none>");
}

TEST_P(RouterTest, RangesOfAFile) {
    struct Case {
        const char* range;
        bhttp::status status;
        std::uint64_t offset, length;
        const char* contentRange;
    };
    // The file has 1000 bytes. For 900-5000 the end is clipped to 999, which gives 100 bytes;
    // 600-100 reads as "from 600" and gives 400. A well-formed range that starts past the end is
    // answered 404, while a header that cannot be used as a single range is ignored and the whole
    // file goes out with 200.
    for (auto c : std::initializer_list<Case>{
             {"bytes=0-99", bhttp::status::partial_content, 0, 100, "bytes 0-99/1000"},
             {"bytes=-100", bhttp::status::partial_content, 900, 100, "bytes 900-999/1000"},
             {"bytes=500-", bhttp::status::partial_content, 500, 500, "bytes 500-999/1000"},
             {"bytes=900-5000", bhttp::status::partial_content, 900, 100, "bytes 900-999/1000"},
             {"bytes=600-100", bhttp::status::partial_content, 600, 400, "bytes 600-999/1000"},
             {"bytes=1000-", bhttp::status::not_found, 0, 0, "<none>"},
             {"bytes=0-1,5-9", bhttp::status::ok, 0, 1000, "<none>"},
             {"lines=1-2", bhttp::status::ok, 0, 1000, "<none>"},
         }) {
        Response r = get("/file1000.bin", {{bhttp::field::range, c.range}});
        EXPECT_EQ(r.status, c.status) << c.range;
        EXPECT_EQ(field(r, bhttp::field::content_range), c.contentRange) << c.range;
        // A 404 has no slice to compare, so the remaining checks are skipped once the missing ETag
        // is confirmed.
        if (r.status == bhttp::status::not_found) {
            EXPECT_EQ(field(r, bhttp::field::etag), "<none>") << c.range;
            continue;
        }
        EXPECT_EQ(r.fileOffset, c.offset) << c.range;
        EXPECT_EQ(r.fileLength, c.length) << c.range;
        EXPECT_EQ(field(r, bhttp::field::content_length), std::to_string(c.length)) << c.range;
        EXPECT_EQ(field(r, bhttp::field::accept_ranges), "bytes") << c.range;
    }
    // The index file of a folder is always sent whole.
    Response index = get("/", {{bhttp::field::range, "bytes=0-3"}});
    EXPECT_EQ(index.status, bhttp::status::ok);
    // Had the range been honoured, the length would be 4 instead of the size of the whole index.
    EXPECT_EQ(index.fileLength, std::string(httptest::kIndexHtml).size());
}

TEST_P(RouterTest, ConditionalRequests) {
    // Taken from the file on disk, not from an earlier answer, so a wrong ETag in the router
    // cannot confirm itself.
    const std::string etag = etagOf("file1000.bin");
    struct stat st {};
    ::stat((tree.root() / "file1000.bin").c_str(), &st);
    const std::string modified = formatHttpDate(st.st_mtim.tv_sec);
    struct Case {
        bhttp::field name;
        std::string value;
        bhttp::status status;
    };
    // If-None-Match is compared as plain text with the unquoted ETag, so the same value in quotes
    // does not match, while "*" matches whatever the file is. If-Modified-Since gives 304 when its
    // date equals the file's or is later; one second earlier gives 200. A date that cannot be
    // parsed is ignored.
    for (const auto& c : std::vector<Case>{
             {bhttp::field::if_none_match, etag, bhttp::status::not_modified},
             {bhttp::field::if_none_match, "*", bhttp::status::not_modified},
             {bhttp::field::if_none_match, "\"" + etag + "\"", bhttp::status::ok},
             {bhttp::field::if_none_match, "1/2/3", bhttp::status::ok},
             {bhttp::field::if_modified_since, modified, bhttp::status::not_modified},
             {bhttp::field::if_modified_since, formatHttpDate(st.st_mtim.tv_sec + 3600), bhttp::status::not_modified},
             {bhttp::field::if_modified_since, formatHttpDate(st.st_mtim.tv_sec - 1), bhttp::status::ok},
             {bhttp::field::if_modified_since, "not a date", bhttp::status::ok},
         }) {
        Response r = get("/file1000.bin", {{c.name, c.value}});
        EXPECT_EQ(r.status, c.status) << c.value;
        // Only the 304 rows go on. Such an answer repeats both validators but carries no
        // Cache-Control, no Content-Length and no body.
        if (r.status != bhttp::status::not_modified) continue;
        EXPECT_EQ(field(r, bhttp::field::etag), etag);
        EXPECT_EQ(field(r, bhttp::field::last_modified), modified);
        EXPECT_EQ(field(r, bhttp::field::cache_control), "<none>");
        EXPECT_EQ(field(r, bhttp::field::content_length), "<none>");
        EXPECT_FALSE(r.sendBody);
    }
    // A range within a conditional request that matches is still not modified;
    // one past the end stays 404.
    EXPECT_EQ(get("/file1000.bin", {{bhttp::field::if_none_match, etag}, {bhttp::field::range, "bytes=0-9"}}).status,
              bhttp::status::not_modified);
    // The unusable range outweighs the matching ETag: 5000 is past the 1000 bytes, so the answer
    // is 404 and not 304.
    EXPECT_EQ(get("/file1000.bin", {{bhttp::field::if_none_match, etag}, {bhttp::field::range, "bytes=5000-"}}).status,
              bhttp::status::not_found);
    // A folder answers with the validators of its index file, so the ETag of index.html matches a
    // request for "/".
    EXPECT_EQ(get("/", {{bhttp::field::if_none_match, etagOf("index.html")}}).status, bhttp::status::not_modified);
}

TEST_P(RouterTest, MethodsOtherThanGetAndHead) {
    // The target exists and the Host is valid, so the 501 can only come from the method.
    for (auto method : {bhttp::verb::post, bhttp::verb::put, bhttp::verb::delete_, bhttp::verb::options}) {
        Response r = get("/index.html", {}, method);
        EXPECT_EQ(r.status, bhttp::status::not_implemented);
        EXPECT_FALSE(r.sendBody);
    }
    // HEAD must get the status and length of a GET. Only sendBody differs, which is why that flag
    // is kept apart from Content-Length.
    Response head = get("/index.html", {}, bhttp::verb::head);
    EXPECT_EQ(head.status, bhttp::status::ok);
    EXPECT_FALSE(head.sendBody);
    EXPECT_EQ(field(head, bhttp::field::content_length), std::to_string(std::string(httptest::kIndexHtml).size()));
}

TEST_P(RouterTest, TargetsWithoutAPathUnderTheBasePath) {
    struct Case {
        const char* target;
        bhttp::status status;
    };
    // Separates two kinds of refusal. A target that decodes but has no leading "/" falls under no
    // base path and gets 501; one that cannot be decoded gets 400. "*\xFF" is both, and the
    // decoding failure wins. An absolute URL is reduced to its path and served.
    for (const auto& c : std::vector<Case>{
             {"*", bhttp::status::not_implemented},
             {"example.com:443", bhttp::status::not_implemented},
             {"index.html", bhttp::status::not_implemented},
             {"http://localhost:64123/index.html", bhttp::status::ok},
             {"/%zz", bhttp::status::bad_request},
             {"/%FF", bhttp::status::bad_request},
             {"*\xFF", bhttp::status::bad_request},
         }) {
        Response r = get(c.target);
        EXPECT_EQ(r.status, c.status) << c.target;
        if (c.status != bhttp::status::ok) {
            EXPECT_FALSE(r.sendBody) << c.target;
        }
    }
}

// Only this server's names are served: a page of another name that resolves
// to the loopback (DNS rebinding) gets nothing of the content.
TEST_P(RouterTest, OnlyRequestsNamingThisServerAreAnswered) {
    struct Case {
        std::vector<std::string> hosts;  // Host fields sent, in order
        const char* target;
        bhttp::status status;
    };
    const std::string port = std::to_string(kPort);
    for (const auto& c : std::vector<Case>{
             {{"localhost:" + port}, "/index.html", bhttp::status::ok},
             {{"LocalHost:" + port}, "/index.html", bhttp::status::ok},
             {{"127.0.0.1:" + port}, "/index.html", bhttp::status::ok},
             {{"[::1]:" + port}, "/index.html", bhttp::status::ok},
             {{"evil.example"}, "/index.html", bhttp::status::misdirected_request},
             {{"evil.example:" + port}, "/index.html", bhttp::status::misdirected_request},
             {{"localhost"}, "/index.html", bhttp::status::misdirected_request},
             {{"localhost:80"}, "/index.html", bhttp::status::misdirected_request},
             {{"localhost:0" + port}, "/index.html", bhttp::status::misdirected_request},
             {{"localhost.:" + port}, "/index.html", bhttp::status::misdirected_request},
             {{"localhost.evil.example:" + port}, "/index.html", bhttp::status::misdirected_request},
             {{"127.0.0.2:" + port}, "/index.html", bhttp::status::misdirected_request},
             {{"::1:" + port}, "/index.html", bhttp::status::misdirected_request},
             {{"user@localhost:" + port}, "/index.html", bhttp::status::misdirected_request},
             {{""}, "/index.html", bhttp::status::misdirected_request},
             {{}, "/index.html", bhttp::status::bad_request},
             {{"localhost:" + port, "evil.example"}, "/index.html", bhttp::status::bad_request},
             // Another method with a foreign Host is refused as foreign first.
             {{"evil.example"}, "*", bhttp::status::misdirected_request},
             // An absolute-form target's authority decides, not the Host field.
             {{"localhost:" + port}, "http://evil.example/index.html", bhttp::status::misdirected_request},
             {{"evil.example"}, "http://localhost:64123/index.html", bhttp::status::ok},
         }) {
        RequestHead request;
        request.method(bhttp::verb::get);
        request.target(c.target);
        request.version(11);
        // Uses insert because set would replace the earlier Host: the row with two hosts would
        // then send only "evil.example" and get 421 instead of the expected 400.
        for (const auto& host : c.hosts) request.insert(bhttp::field::host, host);
        Response r = router.respond(request);
        // The list of hosts can be empty, and front() must not be called on an empty vector.
        const std::string label = (c.hosts.empty() ? std::string("<no Host>") : c.hosts.front()) + " " + c.target;
        EXPECT_EQ(r.status, c.status) << label;
        // The checks below are for refusals, which must not reveal even the size or the ETag of a
        // file that exists.
        if (r.status == bhttp::status::ok) continue;
        EXPECT_FALSE(r.sendBody) << label;
        EXPECT_FALSE(r.hasFileBody()) << label;
        EXPECT_EQ(field(r, bhttp::field::content_length), "<none>") << label;
        EXPECT_EQ(field(r, bhttp::field::etag), "<none>") << label;
    }
    // A router that was never told its port answers nobody.
    Router unset;
    unset.add(DirectoryHandler("/", tree.root().string(), "index.html", 3600, true));
    RequestHead request;
    request.method(bhttp::verb::get);
    request.target("/index.html");
    // Port 0 is the value a forgotten port could easily compare equal to, so this Host must be
    // refused as well.
    request.set(bhttp::field::host, "localhost:0");
    EXPECT_EQ(unset.respond(request).status, bhttp::status::misdirected_request);
}

TEST_P(RouterTest, OutOfDescriptorsIsUnavailableNotMissing) {
    if (httptest::kSanitizerRuntime) GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own";
    // The items are there; failing to open them says nothing about that.
    Response file, index, listing;
    {
        // Lives only in this block. The answers are stored and checked after it ends, when
        // descriptors are available again.
        httptest::DescriptorsExhausted full;
        file = get("/file1000.bin");
        index = get("/");
        listing = get("/list/");
    }
    // Covers a named file, a folder with an index and a listing. Each must report 503, because a
    // 404 would tell the client that an existing item is gone.
    for (const Response* r : {&file, &index, &listing}) {
        EXPECT_EQ(r->status, bhttp::status::service_unavailable);
        EXPECT_FALSE(r->sendBody);
    }
    // The same router must recover without being rebuilt, and must still answer 404 for a file
    // that really is missing.
    EXPECT_EQ(get("/file1000.bin").status, bhttp::status::ok);
    EXPECT_EQ(get("/no-such-file").status, bhttp::status::not_found);
}

TEST_P(RouterTest, AContentFolderReplacedOnDiskIsServedWithinASecond) {
    // Asks once before the swap so that the router has already used the old folder; otherwise the
    // test would pass even if the router held on to that folder forever.
    ASSERT_EQ(get("/file1000.bin").status, bhttp::status::ok);
    // Renaming keeps the old folder and its files alive under another name, so a descriptor opened
    // on it earlier would go on reaching the old content.
    std::filesystem::rename(tree.root(), tree.root().parent_path() / "www-old");
    std::filesystem::create_directories(tree.root());
    tree.write("fresh.txt", "new");
    const auto started = std::chrono::steady_clock::now();
    // Polls every 20 ms because the change may be noticed late. The 3 s limit only ends the loop
    // when it is never noticed; the real bound is checked below.
    while (get("/fresh.txt").status != bhttp::status::ok &&
           std::chrono::steady_clock::now() - started < std::chrono::seconds(3)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One second as promised by the test's name, plus 100 ms for the polling step and scheduling.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1100));
    // The file now exists only in www-old, so serving it would mean the old folder is still in
    // use.
    EXPECT_EQ(get("/file1000.bin").status, bhttp::status::not_found);
}

// Both ways of resolving a path: openat2 beneath the folder, and realpath.
INSTANTIATE_TEST_SUITE_P(Resolution, RouterTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Openat2" : "Realpath"; });

TEST(RouterBasePath, PathsOutsideEveryBasePathAreNotImplemented) {
    httptest::ContentTree tree;
    httptest::populate(tree);
    Router router;
    // The last two arguments are the opposite of the fixture's: a cache age of 0 and ranges off.
    router.add(DirectoryHandler("/app/", tree.root().string(), "index.html", 0, false));
    router.setPort(kPort);
    RequestHead request;
    request.method(bhttp::verb::get);
    request.set(bhttp::field::host, kHost);
    request.target("/other");
    // No handler covers "/other", so the answer is 501; a 404 is for a path that a handler covers
    // but does not find.
    EXPECT_EQ(router.respond(request).status, bhttp::status::not_implemented);
    // The base path is taken off before the lookup, so this reaches file1000.bin in the root of
    // the tree. The request is reused, and setting the target replaces the old one.
    request.target("/app/file1000.bin");
    request.set(bhttp::field::range, "bytes=0-1");
    Response r = router.respond(request);
    EXPECT_EQ(r.status, bhttp::status::ok);  // ranges switched off
    EXPECT_EQ(r.headers[bhttp::field::cache_control], "no-cache");  // cache age 0
    // With ranges off the router does not advertise them either, besides ignoring the Range field
    // above.
    EXPECT_EQ(r.headers.count(bhttp::field::accept_ranges), 0u);
}

TEST(RouterContent, MissingContentFolderAnswers404) {
    Router router;
    // A handler may be created for a folder that does not exist. The absence shows only when a
    // request arrives, and then as an ordinary 404 and not as an exception or a 503.
    router.add(DirectoryHandler("/", "/nonexistent/lv-www", "index.html", 3600, true));
    router.setPort(kPort);
    RequestHead request;
    request.method(bhttp::verb::get);
    request.set(bhttp::field::host, kHost);
    request.target("/");
    EXPECT_EQ(router.respond(request).status, bhttp::status::not_found);
}

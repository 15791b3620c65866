// Where a transfer's requests may go, and what of the page's they carry:
// every redirect hop judged before it is sent, over TLS the process trusts
// (a test CA in a private mount namespace), and forms that cannot forge
// their framing.

#include "transfer/PrivateMounts.hpp"
#include "transfer/TransferFixture.hpp"

#include <fcntl.h>

using namespace transfer_test;

namespace {
// Percent-encodes everything but letters and digits: a URL inside a path.
std::string escaped(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c)) out += static_cast<char>(c);
        else out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}
std::string redirect(int code, const std::string& to) { return "/redirect/" + std::to_string(code) + "/" + escaped(to); }
} // namespace

class TransferHopsTest : public FileTransferTest {
protected:
    std::string tls(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port) + path; }
    std::vector<std::string> trusted() const {
        const auto& server = trustedServer();
        return {server.cert, server.key};
    }
};

// https -> http -> https: the plain hop is refused before its request goes
// out, for a download and for an upload; a hop that stays on https is taken.
TEST_F(TransferHopsTest, NoRequestGoesOutOnAPlainHopAfterHttps) {
    if (!withoutPrivateMounts().empty()) GTEST_SKIP() << withoutPrivateMounts();
    TempDir::write(root + "/f.txt", "over TLS only");
    TempDir::write(base("data") + "/up.txt", "the upload");
    TestServer secure(port, root, logFile, trusted());
    TestServer plain(otherPort, root, otherLog);

    const std::string back = tls("/file/f.txt");
    struct Case {
        const char* name;
        const char* action;
        std::string url;
    } cases[] = {
        {"download https, http, https", "download", tls(redirect(302, otherUrl("http", redirect(302, back))))},
        {"download to plain http", "download", tls(redirect(301, otherUrl("http", "/file/f.txt")))},
        {"upload kept as a POST", "upload", tls(redirect(307, otherUrl("http", "/upload")))},
        {"upload turned into a GET", "upload", tls(redirect(303, otherUrl("http", "/file/f.txt")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = std::string(c.action) == "download"
                          ? call(*transfer, "download", {json::value(c.url), "data", "dl/f.txt"})
                          : call(*transfer, "upload", {json::value(c.url), "data", "up.txt"});
        EXPECT_FALSE(answer.ok);
        EXPECT_NE(answer.text().find("redirected from https to plain http; refused"), std::string::npos) << answer.text();
    }
    EXPECT_EQ(TempDir::read(otherLog), "");  // not one plain request
    EXPECT_TRUE(downloadFolder().empty());

    auto kept = call(*transfer, "download", {json::value(tls(redirect(302, "/file/f.txt"))), "data", "dl/f.txt"});
    ASSERT_TRUE(kept.ok) << kept.text();
    EXPECT_EQ(TempDir::read(base("data") + "/dl/f.txt"), "over TLS only");
}

// Hops that go nowhere a transfer may go, judged the same way over plain
// http: another scheme, and a chain longer than ten.
TEST_F(TransferHopsTest, AHopToAnotherSchemeOrOneTooManyIsRefused) {
    TempDir::write(root + "/f.txt", "x");
    TestServer server(port, root, logFile);
    std::string chain = url("/file/f.txt");
    for (int i = 0; i < 11; ++i) chain = url(redirect(302, chain));
    struct Case {
        std::string url, expected;
    } cases[] = {
        {url(redirect(302, "file:///etc/passwd")), "redirected to an address that is not http or https; refused"},
        {url(redirect(308, "ftp://127.0.0.1/f.txt")), "redirected to an address that is not http or https; refused"},
        {chain, "more than 10 redirects"},
    };
    for (const auto& c : cases) {
        auto answer = call(*transfer, "download", {json::value(c.url), "data", "dl/f.txt"});
        EXPECT_FALSE(answer.ok);
        EXPECT_NE(answer.text().find(c.expected), std::string::npos) << answer.text();
    }
    EXPECT_TRUE(downloadFolder().empty());
}

// The page's headers go where the page sent the upload, not to the other
// origin a redirect names.
TEST_F(TransferHopsTest, AnUploadsHeadersStayOnItsOrigin) {
    TempDir::write(base("data") + "/up.txt", "the upload");
    TestServer first(port, root, logFile);
    TestServer other(otherPort, root, otherLog);
    json::object options{{"headers", {{"X-Token", "secret"}}}};
    auto answer = call(*transfer, "upload", {json::value(url(redirect(307, otherUrl("http", "/upload")))), "data",
                                             "up.txt", options});
    ASSERT_TRUE(answer.ok) << answer.text();
    EXPECT_NE(std::string(answer.value.at("body").as_string()).find("the upload"), std::string::npos);
    EXPECT_NE(requests().find("token=secret"), std::string::npos) << requests();
    EXPECT_NE(TempDir::read(otherLog).find("POST /upload range=None if-range=None token=None"), std::string::npos)
        << TempDir::read(otherLog);
}

// What would let a page frame the request or the form itself is refused
// before anything is sent.
TEST_F(TransferHopsTest, AnUploadRefusesForgedFramingAndLineBreaks) {
    TempDir::write(base("data") + "/up.txt", "the upload");
    TestServer server(port, root, logFile);
    const std::string own = "\" is set by the transfer itself and may not be given.";
    struct Case {
        json::object options;
        std::string expected;
    } cases[] = {
        {{{"headers", {{"Host", "evil.example"}}}}, "The header \"Host" + own},
        {{{"headers", {{"content-length", "1"}}}}, "The header \"content-length" + own},
        {{{"headers", {{"Transfer-Encoding", "chunked"}}}}, "The header \"Transfer-Encoding" + own},
        {{{"headers", {{"Connection", "close"}}}}, "The header \"Connection" + own},
        {{{"headers", {{"Upgrade", "websocket"}}}}, "The header \"Upgrade" + own},
        {{{"headers", {{"TE", "trailers"}}}}, "The header \"TE" + own},
        {{{"headers", {{"Trailer", "X"}}}}, "The header \"Trailer" + own},
        {{{"headers", {{"Expect", "100-continue"}}}}, "The header \"Expect" + own},
        {{{"headers", {{"Content-Type", "text/plain"}}}}, "The header \"Content-Type" + own},
        {{{"headers", {{"X-A", "v\r\nHost: evil.example"}}}}, "The headers must not hold CR, LF or NUL characters."},
        {{{"headers", {{"X-A\nB", "v"}}}}, "The headers must not hold CR, LF or NUL characters."},
        {{{"headers", {{std::string("X-A", 3), std::string("v\0w", 3)}}}}, "The headers must not hold CR, LF or NUL characters."},
        {{{"headers", {{"X A:", "v"}}}}, "The header name \"X A:\" is not a valid header name."},
        {{{"fileName", "a.txt\"\r\nContent-Type: text/html\r\n\r\n<b>"}}, "The fileName must not hold CR, LF or NUL characters."},
        {{{"fieldName", "doc\n"}}, "The fieldName must not hold CR, LF or NUL characters."},
        {{{"mimeType", "text/plain\r\nX-B: 1"}}, "The mimeType must not hold CR, LF or NUL characters."},
        {{{"params", {{"note\r\n", "hi"}}}}, "The params must not hold CR, LF or NUL characters."},
        {{{"params", {{"note", std::string("h\0i", 3)}}}}, "The params must not hold CR, LF or NUL characters."},
    };
    for (const auto& c : cases) {
        auto answer = call(*transfer, "upload", {json::value(url("/upload")), "data", "up.txt", c.options});
        EXPECT_FALSE(answer.ok) << json::serialize(c.options);
        EXPECT_EQ(answer.text(), c.expected) << json::serialize(c.options);
    }
    EXPECT_EQ(requests(), "");
    // A header of the page's own still goes.
    json::object fine{{"headers", {{"X-Token", "t1"}}}, {"fileName", "name with spaces.txt"}};
    auto answer = call(*transfer, "upload", {json::value(url("/upload")), "data", "up.txt", fine});
    ASSERT_TRUE(answer.ok) << answer.text();
    EXPECT_NE(std::string(answer.value.at("body").as_string()).find("filename=\"name with spaces.txt\""), std::string::npos);
    EXPECT_NE(requests().find("token=t1"), std::string::npos);
}

// The bodies of answers that are not read (a redirect's, an upload answer
// past its first MiB) are dropped, never read to their end: endless ones
// would hold a transfer for good.
TEST_F(TransferHopsTest, AnUnreadBodyNeverHoldsATransfer) {
    TempDir::write(root + "/f.txt", "after an endless redirect");
    TempDir::write(base("data") + "/up.txt", "the upload");
    TestServer server(port, root, logFile);
    auto hop = call(*transfer, "download",
                    {json::value(url("/redirect-endless/302/" + escaped(url("/file/f.txt")))), "data", "dl/f.txt"});
    ASSERT_TRUE(hop.ok) << hop.text();
    EXPECT_EQ(TempDir::read(base("data") + "/dl/f.txt"), "after an endless redirect");
    auto answer = call(*transfer, "upload", {json::value(url("/endless-answer")), "data", "up.txt"});
    ASSERT_TRUE(answer.ok) << answer.text();
    EXPECT_EQ(answer.value.at("body").as_string().size(), platform::services::HttpTransfer::kMaxAnswerBytes);
}

// A redirect the app's permissions would not let the transfer go to is
// refused before its request goes out, for a download and for an upload.
TEST_F(TransferHopsTest, ARedirectTheJudgeRefusesSendsNothingThere) {
    using platform::services::HttpTransfer;
    TempDir::write(root + "/f.txt", "x");
    TempDir::write(base("data") + "/up.txt", "the upload");
    TestServer first(port, root, logFile);
    TestServer other(otherPort, root, otherLog);
    const std::string elsewhere = otherUrl("http", "/file/f.txt");
    auto judge = [&](const std::string& next) -> std::optional<std::string> {
        if (next.find(":" + std::to_string(otherPort) + "/") == std::string::npos) return std::nullopt;
        return "redirected to " + next + ", not granted; refused";
    };
    platform::services::DownloadLimits limits;
    limits.judgeRedirect = judge;
    const platform::FileDescriptor folder(::open((base("data") + "/dl").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder);
    auto downloaded = HttpTransfer::download(url(redirect(302, elsewhere)), folder.get(), "f.txt", limits, nullptr, {});
    ASSERT_FALSE(downloaded);
    EXPECT_EQ(downloaded.error().localizedDescription(), "redirected to " + elsewhere + ", not granted; refused");

    HttpTransfer::UploadForm form;
    form.fileName = "up.txt";
    form.judgeRedirect = judge;
    const platform::FileDescriptor file(::open((base("data") + "/up.txt").c_str(), O_RDONLY | O_CLOEXEC));
    auto uploaded = HttpTransfer::upload(url(redirect(307, otherUrl("http", "/upload"))), file.get(), form, nullptr, {});
    ASSERT_FALSE(uploaded);
    EXPECT_NE(uploaded.error().localizedDescription().find("not granted; refused"), std::string::npos);
    EXPECT_EQ(TempDir::read(otherLog), "");  // not one request there
    EXPECT_TRUE(downloadFolder().empty());

    // A hop it lets through is followed.
    auto kept = HttpTransfer::download(url(redirect(302, url("/file/f.txt"))), folder.get(), "f.txt", limits, nullptr, {});
    EXPECT_TRUE(kept) << kept.error().localizedDescription();
}

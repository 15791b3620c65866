// Raw request bytes through Beast's parser into the router, against a small
// content folder with a secret beside it: no crash, a known status, and no
// answer ever carries the secret's bytes; the same with the fallback and the
// folder redirects on, whose redirects stay on this server.
#include "platform/http/Router.hpp"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;
namespace bhttp = boost::beast::http;

namespace {

constexpr const char* kPolicy = "default-src 'self'";

struct Site {
    fs::path base;
    platform::http::Router router;
    platform::http::Router webAppRouter;  // fallback and folder redirects on
    Site() {
        std::string templ = (fs::temp_directory_path() / "lv-fuzz-XXXXXX").string();
        base = ::mkdtemp(templ.data());
        fs::create_directories(base / "www" / "sub");
        fs::create_directories(base / "www" / "list");
        fs::create_directories(base / "outside");
        std::ofstream(base / "www" / "index.html") << "<p>top</p>";
        std::ofstream(base / "www" / "sub" / "index.html") << "<p>sub</p>";
        std::ofstream(base / "www" / "list" / "a.txt") << "0123456789";
        std::ofstream(base / "outside" / "secret.txt") << "SECRET-BYTES";
        fs::create_symlink("../outside", base / "www" / "linkdir");
        fs::create_symlink("../outside/secret.txt", base / "www" / "linkfile");
        router.add(platform::http::DirectoryHandler("/", (base / "www").string(), "index.html", 3600, true));
        router.setPort(8080);  // the corpus names localhost:8080
        platform::http::DirectoryHandler webApp("/", (base / "www").string(), "index.html", 3600, true);
        webApp.setRules({.fallback = "index.html", .folderRedirects = true});
        webAppRouter.add(std::move(webApp));
        webAppRouter.setPort(8080);
        webAppRouter.setContentSecurityPolicy(kPolicy);
    }
    ~Site() {
        std::error_code ignored;
        fs::remove_all(base, ignored);
    }
};

std::string fileBytes(const platform::http::Response& response) {
    std::string out(response.fileLength, '\0');
    ssize_t n = ::pread(response.file.get(), out.data(), out.size(), static_cast<off_t>(response.fileOffset));
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Site site;
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(8 * 1024);
    parser.body_limit(64 * 1024);
    parser.eager(true);
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(data, size), ec);
    if (ec || !parser.is_header_done()) return 0;

    for (const auto* router : {&site.router, &site.webAppRouter}) {
        platform::http::Response response = router->respond(parser.get().base());
        switch (static_cast<unsigned>(response.status)) {
        case 200: case 206: case 304: case 400: case 404: case 421: case 501: break;
        case 301:
            if (router == &site.router) std::abort();
            break;
        default: std::abort();
        }
        std::string body = response.hasFileBody() ? fileBytes(response) : response.body;
        if (body.find("SECRET-BYTES") != std::string::npos) std::abort();
        if (response.sendBody && response.hasFileBody() && body.size() != response.fileLength) std::abort();
        // The configured policy goes out once on every answer, untouched.
        if (router == &site.webAppRouter) {
            auto [first, last] = response.headers.equal_range("Content-Security-Policy");
            if (first == last || std::next(first) != last || first->value() != kPolicy) std::abort();
        }
        // A redirect names a path of this server: never another host ("//evil", "http://...").
        if (auto location = response.headers.find(bhttp::field::location); location != response.headers.end()) {
            std::string_view value(location->value().data(), location->value().size());
            if (value.empty() || value[0] != '/' || (value.size() > 1 && (value[1] == '/' || value[1] == '\\')))
                std::abort();
        }
    }
    return 0;
}

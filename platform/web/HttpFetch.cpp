/*
 * Carries one HTTP GET through resolve, connect, write and read as a chain of asynchronous steps,
 * each started by the completion handler of the one before. The constructor fills in the request
 * and then starts a thread that runs the chain. A failing step ends it through fail(), a complete
 * response through onRead(), and both go through report(), which lets a single result out. Once
 * the thread is running, the owner touches only the io_context and the thread handle, so the other
 * state needs no lock.
 */
#include "platform/web/HttpFetch.hpp"

// GCC reports -Wnull-dereference inside Asio's scheduler once it is inlined
// here (false positives in library code); the warning stays on for our lines.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#pragma GCC diagnostic pop

#include <cerrno>
#include <thread>

namespace platform::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {
// 64 MiB (67108864 bytes); a longer body ends the read with an error rather than a cut-off
// response.
constexpr std::uint64_t kBodyLimit = 64ull * 1024 * 1024;
constexpr const char* kDomain = "HttpFetch";
}

// ioc stays the first member: the resolver and the stream are built on it and must be destroyed
// before it.
struct HttpFetch::Impl {
    asio::io_context ioc;
    tcp::resolver resolver{ioc};
    beast::tcp_stream stream{ioc};
    beast::flat_buffer buffer;
    http::request<http::empty_body> request;
    http::response_parser<http::string_body> parser;
    std::string host, port;
    std::chrono::milliseconds timeout;
    std::function<void(Result<Response>)> done;
    bool reported = false;
    std::thread thread;

    // The first result wins. The shutdown error is dropped because the socket may never have been
    // connected.
    void report(Result<Response> result) {
        if (reported) return;
        reported = true;
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        if (done) done(std::move(result));
    }
    void fail(const char* what, const beast::error_code& ec) {
        report(Error(kDomain, ec.value(), std::string(what) + " " + host + ":" + port + ": " + ec.message()));
    }

    // Must run before ioc.run(), which returns at once when no work is queued. The expiry is set
    // once and not renewed, so connecting, writing and reading share it.
    void start() {
        stream.expires_after(timeout);
        resolver.async_resolve(host, port, [this](const beast::error_code& ec, tcp::resolver::results_type results) {
            if (ec) return fail("could not resolve", ec);
            stream.async_connect(results, [this](const beast::error_code& ec2, const tcp::endpoint&) { onConnect(ec2); });
        });
    }
    void onConnect(const beast::error_code& ec) {
        if (ec) return fail("could not connect to", ec);
        http::async_write(stream, request, [this](const beast::error_code& ec2, std::size_t) {
            if (ec2) return fail("could not send the request to", ec2);
            http::async_read(stream, buffer, parser, [this](const beast::error_code& ec3, std::size_t) { onRead(ec3); });
        });
    }
    void onRead(const beast::error_code& ec) {
        if (ec) return fail("could not read the response from", ec);
        Response r;
        r.status = static_cast<int>(parser.get().result_int());
        r.body = std::move(parser.get().body());
        report(std::move(r));
    }
};

HttpFetch::HttpFetch(std::string host, std::string port, std::string target, std::chrono::milliseconds timeout,
                     std::function<void(Result<Response>)> done)
    : impl_(std::make_unique<Impl>()) {
    auto& d = *impl_;
    d.host = std::move(host);
    d.port = std::move(port);
    d.timeout = timeout;
    d.done = std::move(done);
    d.parser.body_limit(kBodyLimit);
    d.request.version(11);
    d.request.method(http::verb::get);
    d.request.target(target.empty() ? "/" : target);
    bool defaultPort = d.port == "80";
    // A colon in the host means an IPv6 literal, which needs brackets: "::1" with port "8080"
    // gives "[::1]:8080", while "example.com" with port "80" stays "example.com".
    std::string hostField = d.host.find(':') != std::string::npos ? "[" + d.host + "]" : d.host;
    d.request.set(http::field::host, defaultPort ? hostField : hostField + ":" + d.port);
    d.request.set(http::field::user_agent, "loopview-headless");
    d.request.set(http::field::connection, "close");
    // Started last, since the thread reads everything set above.
    d.thread = std::thread([&d] {
        d.start();
        d.ioc.run();
        // Reached without a report when cancel() stopped the loop before the chain ended.
        if (!d.reported) d.report(Error(kDomain, ECANCELED, "the request to " + d.host + ":" + d.port + " was cancelled"));
    });
}

HttpFetch::~HttpFetch() { cancel(); }

// Must not be called from `done`, which runs on the thread being joined. A handler already running
// finishes first, so this can wait for `done`; after a join, further calls do nothing.
void HttpFetch::cancel() {
    if (!impl_->thread.joinable()) return;
    impl_->ioc.stop();
    impl_->thread.join();
}

} // namespace platform::web

#pragma once

#include "platform/foundation/Result.hpp"
#include "platform/http/NavigationRules.hpp"
#include "platform/http/Session.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::http {

// The embedded HTTP/1.1 server: directory handlers, a start on one port of
// both loopback addresses, and suspension while the app is in the
// background. It serves on io threads of its own; the calls below come from
// one outside thread (the main thread) and wait for the server's own serial
// executor, which keeps the listening state.
class WebServer {
public:
    static std::shared_ptr<WebServer> create();
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Serves directoryPath under basePath for GET and HEAD. Takes effect from
    // the next start. `rules`: the fallback and folder redirects, off by default.
    void addGETHandlerForBasePath(std::string basePath, std::string directoryPath, std::string indexFilename,
                                  int cacheAge, bool allowRangeRequests, ServingRules rules = {});
    // For a developer's folder served as it is: the handlers added after
    // this answer 404 for every name beginning with "." (DirectoryHandler).
    void hideDotNames() { hideDotNames_ = true; }
    // The Content-Security-Policy every answer carries, from the next start
    // on (Router::setContentSecurityPolicy); empty: none. False, and nothing
    // changed, for a text that is no sendable header value.
    bool setContentSecurityPolicy(std::string_view policy);

    // Listens on 127.0.0.1 and ::1 (or on every address) at port, with
    // address reuse and a backlog of 16. On failure nothing stays open and the
    // error names the OS error. While the app is in the background the start
    // succeeds without listening; the first foreground listens. Port 0 takes
    // a free port.
    Result<void> startWithPort(std::uint16_t port, bool bindToLocalhost);
    void stop();

    // "http://localhost:PORT/" while listening, else empty.
    std::string serverURL() const;
    // The port of the successful start (kept while suspended), else 0.
    std::uint16_t port() const;
    // Started and not stopped: listening or suspended.
    bool isRunning() const;
    bool isListening() const;
    int openConnections() const;

    // App lifecycle. In the background the server stops listening once no
    // connection has been open for a second: connections are refused, and
    // its sockets stay bound, so no other program can take the port. In the
    // foreground it listens again on the same port, staying suspended if
    // that fails.
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    // For a launch into the background, before the start.
    void setApplicationInBackground(bool inBackground);

    // Timeouts and size limits of connections, from the next start on.
    void setSessionLimits(const SessionLimits& limits);
    // Keep-alive (SessionLimits::keepAlive) alone, from the next start on.
    // Kept connections close once idle for the idle timeout, and at once
    // when the app enters the background, so they never hold off the
    // server's suspension.
    void setKeepAlive(bool keepAlive);

    class Core;
    explicit WebServer(std::shared_ptr<Core> core);

private:
    std::shared_ptr<Core> core_;
    bool hideDotNames_ = false;
};

} // namespace platform::http

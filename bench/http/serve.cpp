// Serves a folder on the loopback addresses until SIGINT or SIGTERM:
//   lv_http_bench FOLDER PORT [keep-alive]
#include "platform/http/WebServer.hpp"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // argc is tested first, so argv[3] is read only when it was given.
    const bool keepAlive = argc == 4 && std::string(argv[3]) == "keep-alive";
    if (argc != 3 && !keepAlive) {
        std::fprintf(stderr, "usage: %s FOLDER PORT [keep-alive]\n", argv[0]);
        return 2;
    }
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // New threads inherit this mask, so a signal stays pending until sigwait takes it instead of
    // ending the process.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before the io threads start

    auto server = platform::http::WebServer::create();
    server->addGETHandlerForBasePath("/", argv[1], "index.html", 3600, true);
    server->setKeepAlive(keepAlive);
    if (auto started = server->startWithPort(static_cast<std::uint16_t>(std::atoi(argv[2])), true); !started) {
        std::fprintf(stderr, "%s\n", started.error().localizedDescription().c_str());
        return 1;
    }
    std::printf("%s\n", server->serverURL().c_str());
    // Output to a pipe is buffered, so without the flush a script waiting for the URL would see
    // nothing while the program sits in sigwait.
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}

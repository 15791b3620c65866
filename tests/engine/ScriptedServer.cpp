/*
 * Serves scripted HTTP over plain sockets, with one thread taking connections and one more for
 * each connection. A connection thread collects bytes up to a blank line, parses them, records the
 * request, asks the script for a reply and sends it, then looks for the next request. The mutex
 * guards the recorded requests, which tests read while connections add to them. Waits are cut into
 * short steps that check the stop flag, so destruction need not sit out a long delay.
 */
#include "engine/ScriptedServer.hpp"

#include "support/LoopbackListener.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    const auto last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Takes the head without its closing blank line, so the last header ends at the end of the string.
// The path loses its query: in "GET /page?x=1 HTTP/1.1" the space is at 3 and the "?" at 9, which
// leaves the five characters "/page".
SeenRequest parse(const std::string& head) {
    SeenRequest request;
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const auto pathStart = requestLine.find(' ');
    const auto pathEnd = requestLine.find_first_of(" ?", pathStart + 1);
    if (pathStart != std::string::npos) request.path = requestLine.substr(pathStart + 1, pathEnd - pathStart - 1);
    while (lineEnd != std::string::npos && lineEnd + 2 < head.size()) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        const auto colon = line.find(':');
        if (colon != std::string::npos) request.headers[lower(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
    }
    return request;
}

} // namespace

ScriptedServer::ScriptedServer(Script script) : script_(std::move(script)) {
    listener_ = testsupport::listenOnLoopback(port_, "ScriptedServer");
    acceptor_ = std::thread([this] { accept(); });
}

ScriptedServer::~ScriptedServer() {
    stopping_ = true;
    // Joined first: after this nothing adds to the clients or threads, so both can be walked
    // below.
    acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        // Wakes a thread blocked in a read or send. Closing waits until the threads are joined, so
        // none uses a descriptor number that has been reused.
        for (int client : clients_) ::shutdown(client, SHUT_RDWR);
    }
    for (auto& thread : threads_) thread.join();
    for (int client : clients_) ::close(client);
    ::close(listener_);
}

std::vector<SeenRequest> ScriptedServer::requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::vector<SeenRequest> found;
    for (const auto& request : seen_)
        if (request.path == path) found.push_back(request);
    return found;
}

void ScriptedServer::accept() {
    while (!stopping_) {
        pollfd ready{listener_, POLLIN, 0};
        if (::poll(&ready, 1, 50) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        clients_.push_back(client);
        threads_.emplace_back([this, client] { serve(client); });
    }
}

// Sleeps in short steps so that the end of the test is never held up.
bool ScriptedServer::wait(std::chrono::milliseconds time) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (!stopping_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !stopping_;
}

bool ScriptedServer::send(int client, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        // May take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed connection
        // an error here instead of a SIGPIPE that would end the test process.
        const auto n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

void ScriptedServer::serve(int client) {
    std::string pending;
    char buffer[4096];
    while (!stopping_) {
        const auto end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            pollfd in{client, POLLIN, 0};
            if (::poll(&in, 1, 50) <= 0) continue;
            const auto n = ::read(client, buffer, sizeof buffer);
            if (n <= 0) return;
            pending.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        SeenRequest request = parse(pending.substr(0, end));
        pending.erase(0, end + 4);  // the engine's GETs have no body
        int earlier = 0;
        {
            // Counting and recording under one lock gives simultaneous requests for a path
            // different numbers, 0 and 1. The script then runs unlocked, possibly on several
            // threads at once.
            std::lock_guard lock(mutex_);
            earlier = static_cast<int>(std::count_if(seen_.begin(), seen_.end(),
                                                     [&](const SeenRequest& r) { return r.path == request.path; }));
            seen_.push_back(request);
        }
        const Reply reply = script_(request, earlier);
        if (reply.never) {
            wait(std::chrono::hours(1));
            return;
        }
        // Announces the late part too: 10 bytes now and 5 later give 15, so the client keeps
        // waiting for the rest.
        const std::string length = std::to_string(reply.body.size() + reply.late.size());
        if (!send(client, reply.head + "\r\nContent-Length: " + length + "\r\n\r\n" + reply.body)) return;
        if (reply.late.empty()) continue;
        if (!wait(reply.lateDelay) || !send(client, reply.late)) return;
    }
}

} // namespace engine

#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

// One request as the server read it.
struct SeenRequest {
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case

    std::string header(const std::string& lowerName) const {
        auto found = headers.find(lowerName);
        return found == headers.end() ? std::string() : found->second;
    }
};

// What the server does with a request for one path.
struct Reply {
    std::string head;   // status line and headers, without the blank line
    std::string body;                        // sent with the head
    std::string late;                        // the rest of the body, sent after `lateDelay`
    std::chrono::milliseconds lateDelay{0};
    bool never = false;                      // read the request, answer nothing
};

// A web server on the loopback interface that answers each path as its
// script says and remembers every request, so a test sees what the engine
// sent and can hold an answer back. Connections are kept open (HTTP/1.1).
class ScriptedServer {
public:
    // `script` gets the request and the number of earlier requests for its path.
    using Script = std::function<Reply(const SeenRequest& request, int earlier)>;
    explicit ScriptedServer(Script script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    int port() const { return port_; }
    std::vector<SeenRequest> requests(const std::string& path) const;

private:
    void accept();
    void serve(int client);
    bool send(int client, const std::string& bytes);
    bool wait(std::chrono::milliseconds time);

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
    std::vector<int> clients_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
};

} // namespace engine

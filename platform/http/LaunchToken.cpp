/*
 * Holds the process's launch token and the ports its servers have used, and judges main-frame
 * documents by both. The token is made once, at the first call of launchToken; the port list is
 * shared between threads under a mutex. A port must be noted before documents from it are judged,
 * because mayShowMainDocument lets an unnoted port pass.
 */
#include "platform/http/LaunchToken.hpp"

#include "platform/http/HostName.hpp"

#include <boost/url/parse.hpp>

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <random>
#include <vector>

namespace platform::http {
namespace {

std::string makeToken() {
    std::array<unsigned char, 16> bytes{};
    std::size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on until the array is full.
    while (got < bytes.size()) {
        ssize_t n = ::getrandom(bytes.data() + got, bytes.size() - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
    if (got < bytes.size()) {
        // No kernel source (a seccomp sandbox): still different per launch.
        std::random_device device;
        std::seed_seq seed{device(), device(), static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
        std::mt19937_64 engine(seed);
        for (auto& byte : bytes) byte = static_cast<unsigned char>(engine());
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        // High half first: byte 0xa7 becomes "a7".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 15];
    }
    return text;
}

std::mutex& portsMutex() {
    // Created at first use, so a call during static initialization finds it ready.
    static std::mutex mutex;
    return mutex;
}
std::vector<std::uint16_t>& ownPorts() {
    static std::vector<std::uint16_t> ports;
    return ports;
}

} // namespace

const std::string& launchToken() {
    static const std::string token = makeToken();
    return token;
}

void noteOwnPort(std::uint16_t port) {
    if (port == 0) return;
    std::lock_guard lock(portsMutex());
    auto& ports = ownPorts();
    // A server that starts again on its port adds no second entry.
    if (std::find(ports.begin(), ports.end(), port) == ports.end()) ports.push_back(port);
}

bool isOwnPort(std::uint16_t port) {
    std::lock_guard lock(portsMutex());
    const auto& ports = ownPorts();
    return std::find(ports.begin(), ports.end(), port) != ports.end();
}

bool mayShowMainDocument(std::string_view url, std::optional<std::string_view> token) {
    auto parsed = boost::urls::parse_uri(url);
    // True here means only that the token rule does not apply.
    if (!parsed || parsed->scheme_id() != boost::urls::scheme::http || !parsed->has_port()) return true;
    const std::uint16_t port = parsed->port_number();
    // The authority keeps its port, as namesThisServer refuses a name without one.
    if (!isOwnPort(port) || !namesThisServer(parsed->encoded_host_and_port(), port)) return true;
    return token && *token == launchToken();
}

} // namespace platform::http

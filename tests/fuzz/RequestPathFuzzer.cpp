// Request targets: decoding and normalisation never crash, and a normalised
// path never climbs out (no "..", ".", empty segment or leading "/").
#include "platform/http/RequestPath.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto check = [](std::string_view path) {
        std::string normal = platform::http::normalizePath(path);
        if (!normal.empty() && (normal.front() == '/' || normal.back() == '/')) std::abort();
        std::string_view rest = normal;
        while (!rest.empty()) {
            auto slash = rest.find('/');
            auto segment = rest.substr(0, slash);
            if (segment.empty() || segment == "." || segment == "..") std::abort();
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        }
        // Normalising twice changes nothing.
        if (platform::http::normalizePath(normal) != normal) std::abort();
    };
    check(input);
    if (auto decoded = platform::http::decodeRequestPath(input)) check(*decoded);
    return 0;
}

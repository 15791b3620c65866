// The shell's configuration file: its first line is taken as an address, the
// rest as the file. No crash; an origin that may call plug-ins may also be
// shown; a Content-Security-Policy taken is one header line, as it was given.
#include "platform/http/HeaderValue.hpp"
#include "platform/shell/ShellConfiguration.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto newline = input.find('\n');
    const std::string url(input.substr(0, newline));
    const std::string json(newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1));
    auto parsed = platform::shell::ShellConfiguration::parse(json);
    const auto configuration = parsed ? *parsed : platform::shell::ShellConfiguration::defaults();
    for (const std::string& address : {url, std::string("http://localhost:64000/"), std::string("about:blank")}) {
        if (configuration.allowsScriptAccessFrom(address) && !configuration.allowsNavigationTo(address)) std::abort();
    }
    const std::string& policy = configuration.server.contentSecurityPolicy;
    if (!policy.empty() && platform::http::sendableHeaderValue(policy) != policy) std::abort();
    return 0;
}

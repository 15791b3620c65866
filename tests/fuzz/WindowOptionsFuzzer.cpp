// The options object of an open call and the prompt JSON inside it: any JSON
// decodes without a crash, the same way twice; the prompt either decodes to
// its four texts or says why not.
#include "platform/foundation/Json.hpp"
#include "plugin/BrowserOptions.hpp"
#include "webwindow/PromptAlert.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto check = [](std::string_view prompt) {
        auto alert = decodePromptAlert(prompt);
        if (!alert && alert.error().localizedDescription().empty()) std::abort();
    };
    check(input);
    auto value = platform::parseJson(input);
    if (!value || !value->is_object()) return 0;
    auto options = parseBrowserOptions(value->get_object());
    if (!(parseBrowserOptions(value->get_object()) == options)) std::abort();
    check(options.promptJson);
    return 0;
}

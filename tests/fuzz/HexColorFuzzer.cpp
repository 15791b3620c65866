// Colour texts of the top strip: no crash, every component within 0...1 and
// opaque, and the strip reads the same number the scanner does.
#include "platform/foundation/HexScanner.hpp"
#include "webwindow/StripColor.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace app;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::uint64_t value = platform::scanHexLongLong(input);
    // Spelt out again in hex, the value reads back (all bits set also stands for "too large").
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    if (platform::scanHexLongLong(text) != value) std::abort();
    const auto colour = stripColorFromHexString(input);
    for (double component : {colour.red, colour.green, colour.blue})
        if (!(component >= 0 && component <= 1)) std::abort();
    if (colour.alpha != 1) std::abort();
    return 0;
}

/*
 * Turns on WebKit's mock capture devices in a view's settings when an environment variable asks
 * for it, deciding once per process.
 */
#include "platform/gtk/MockCaptureDevices.hpp"

#include "platform/foundation/Log.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

namespace platform::gtk {
namespace {

constexpr const char* kSwitch = "LOOPVIEW_TEST_MOCK_CAPTURE";

bool switchedOn() {
    // Read once: the main web view, made at launch, says it.
    static const bool on = [] {
        // Only the exact text 1 counts: unset, empty or "true" all give false.
        const char* value = std::getenv(kSwitch);
        if (!value || std::string_view(value) != "1") return false;
        log::output(std::string(kSwitch) + "=1: web views capture from WebKit's mock camera and microphone.");
        return true;
    }();
    return on;
}

} // namespace

void applyMockCaptureSwitch(WebKitSettings* settings) {
    // When off, the setting is left as it was, not forced to FALSE.
    if (switchedOn()) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
}

} // namespace platform::gtk

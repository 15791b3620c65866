#include "platform/gtk/WebContentContext.hpp"

namespace platform::gtk {
namespace {

// How often a content process measures itself: WebKit's default of 30 s gives
// a fast allocating page time to go far past the limit, while each look reads
// the process's whole memory map, which an idle page would pay every second.
constexpr double kPollSeconds = 5.0;

} // namespace

WebKitWebContext* makeWebContentContext(unsigned limitMiB) {
    if (limitMiB == 0) return nullptr;
    WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(settings, limitMiB);
    // Caches are dropped from a third and half of the limit (WebKit's own
    // fractions); at the limit itself the process is ended.
    webkit_memory_pressure_settings_set_kill_threshold(settings, 1.0);
    webkit_memory_pressure_settings_set_poll_interval(settings, kPollSeconds);
    auto* context =
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "memory-pressure-settings", settings, nullptr));
    webkit_memory_pressure_settings_free(settings);
    return context;
}

} // namespace platform::gtk

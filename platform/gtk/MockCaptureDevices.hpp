#pragma once

#include <webkit/webkit.h>

namespace platform::gtk {

// A switch for test harnesses alone: with LOOPVIEW_TEST_MOCK_CAPTURE=1 in
// the environment every web view gets WebKit's stand-in camera and
// microphone instead of the machine's, so getUserMedia reaches the
// permission decision on a machine without either (without devices WebKit
// refuses the call before asking). The first view made says so in one line.
void applyMockCaptureSwitch(WebKitSettings* settings);

} // namespace platform::gtk

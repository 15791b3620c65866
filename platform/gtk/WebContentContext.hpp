#pragma once

#include <webkit/webkit.h>

namespace platform::gtk {

// A web context whose content processes the engine ends, with the reason
// "exceeded memory limit", once one uses more than `limitMiB` MiB: a page
// that leaks or allocates without end is stopped there rather than taking
// the machine's memory until the kernel ends something. Null for 0 (no
// limit): views then use WebKit's default context. The caller owns it.
WebKitWebContext* makeWebContentContext(unsigned limitMiB);

} // namespace platform::gtk

#pragma once

#include <optional>

namespace platform::gtk {

// Milliseconds since the kernel created this process (its start time in
// /proc/self/stat against CLOCK_BOOTTIME), so loading and library set-up
// count too; one clock tick of resolution. The launch bench measures its
// minimal program the same way.
std::optional<double> millisecondsSinceProcessStart();

} // namespace platform::gtk

#pragma once

#include "platform/foundation/Error.hpp"

#include <gtk/gtk.h>

#include <optional>
#include <string>

namespace platform::gtk {

// Renders `widget` as it is on screen (web pages included) into a PNG at `path`.
std::optional<Error> writeSnapshotPNG(GtkWidget* widget, const std::string& path);

} // namespace platform::gtk

#pragma once

#include "platform/shell/Host.hpp"

#include <gtk/gtk.h>

namespace platform::gtk {

// Before the display opens: GTK names the window to the desktop (the Wayland
// app id, the first part of X11's WM_CLASS) after the program.
void setProgramIdentity(const shell::HostOptions& options);

// Before the window is first shown: the app's name as its title, its id as
// the X11 class (the desktop file's StartupWMClass) and as the icon's theme
// name, and the bundle's icon file as the window's own icon.
void applyWindowIdentity(GtkWindow* window, const shell::HostOptions& options);

} // namespace platform::gtk

#pragma once

#include "platform/ui/Geometry.hpp"

#include <gtk/gtk.h>

namespace platform::gtk {

// A container whose children sit at rectangles of our choosing. Unlike
// GtkFixed it asks nothing of its children when measured, so a view sliding
// in from below the window does not make the window grow; it clips them.
// `role`: what assistive technologies are told it is.
GtkWidget* absoluteContainerNew(GtkAccessibleRole role = GTK_ACCESSIBLE_ROLE_GROUP);

// Places `child` (parenting it if needed) at `rect` in the container's
// coordinates. A child placed without a rect fills the container.
void absolutePlace(GtkWidget* container, GtkWidget* child, ui::Rect rect);
void absoluteFill(GtkWidget* container, GtkWidget* child);

// Calls `changed` (on an idle, outside the layout pass) whenever the
// container is allocated a size other than the last one it reported.
using SizeChanged = void (*)(int width, int height, gpointer data);
void absoluteWatchSize(GtkWidget* container, SizeChanged changed, gpointer data);

} // namespace platform::gtk

#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace platform::gtk {

// Files dropped on the main web view go to its page as the "filedrop"
// document event (the page may then read them under the picked base); the
// view never loads a dropped file, as the engine's own drop would. The drop
// target sits on `window` and takes file lists before the views do, over
// the main web view's widget only (`mainView` names it; null while none).
void acceptFileDrops(GtkWidget* window, std::function<GtkWidget*()> mainView,
                     std::function<void(const std::string& script)> fire);

} // namespace platform::gtk

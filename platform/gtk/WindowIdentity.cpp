#include "platform/gtk/WindowIdentity.hpp"

#include "platform/foundation/Log.hpp"
#include "platform/glib/Ownership.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include <vector>

namespace platform::gtk {
namespace {

// Sizes window managers show. A 256-pixel icon alone is 65538 words, more
// than one X request holds without big requests, and GDK would drop it.
constexpr int kIconSizes[] = {128, 64, 32};

// Set once the window is mapped: GTK's own icon handling runs when it is
// realised and would replace an earlier list.
void setIcons(GtkWidget* widget, const std::vector<glib::Ref<GdkTexture>>& icons) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    if (!surface || !GDK_IS_TOPLEVEL(surface)) return;
    GList* list = nullptr;  // borrows the textures
    for (const auto& icon : icons) list = g_list_append(list, icon.get());
    gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), list);
    g_list_free(list);
}

} // namespace

void setProgramIdentity(const shell::HostOptions& options) { g_set_prgname(options.appId.c_str()); }

void applyWindowIdentity(GtkWindow* window, const shell::HostOptions& options) {
    gtk_window_set_title(window, options.appName.c_str());
#ifdef GDK_WINDOWING_X11
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (GDK_IS_X11_DISPLAY(display)) gdk_x11_display_set_program_class(display, options.appId.c_str());
#endif
    if (!options.iconPath) {
        // The icon theme may have one under the app's id (installed apps).
        gtk_window_set_icon_name(window, options.appId.c_str());
        return;
    }
    std::vector<glib::Ref<GdkTexture>> icons;
    for (int size : kIconSizes) {
        glib::OwnedError error;
        const auto pixbuf =
            glib::adopt(gdk_pixbuf_new_from_file_at_size(options.iconPath->c_str(), size, size, error.out()));
        if (!pixbuf) {
            log::system(log::format("Cannot read the app's icon %@: %@", {*options.iconPath, error.message("unknown")}));
            break;
        }
        icons.push_back(glib::adopt(gdk_texture_new_for_pixbuf(pixbuf.get())));
    }
    glib::connectForLifeAfter(window, "map", [icons = std::move(icons)](GtkWidget* widget) { setIcons(widget, icons); });
}

} // namespace platform::gtk

#include "platform/gtk/WindowIdentity.hpp"

#include "platform/foundation/Log.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace platform::gtk {
namespace {

// Sizes window managers show. A 256-pixel icon alone is 65538 words, more
// than one X request holds without big requests, and GDK would drop it.
constexpr int kIconSizes[] = {128, 64, 32};

struct Icons {
    GList* textures = nullptr;
    ~Icons() { g_list_free_full(textures, g_object_unref); }
};

// Set once the window is mapped: GTK's own icon handling runs when it is
// realised and would replace an earlier list.
void onMap(GtkWidget* widget, gpointer data) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(widget));
    if (surface && GDK_IS_TOPLEVEL(surface))
        gdk_toplevel_set_icon_list(GDK_TOPLEVEL(surface), static_cast<Icons*>(data)->textures);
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
    auto* icons = new Icons;
    for (int size : kIconSizes) {
        GError* error = nullptr;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(options.iconPath->c_str(), size, size, &error);
        if (!pixbuf) {
            log::system(log::format("Cannot read the app's icon %@: %@", {*options.iconPath, error ? error->message : "unknown"}));
            g_clear_error(&error);
            break;
        }
        icons->textures = g_list_append(icons->textures, gdk_texture_new_for_pixbuf(pixbuf));
        g_object_unref(pixbuf);
    }
    g_signal_connect_data(window, "map", G_CALLBACK(onMap), icons,
                          [](gpointer data, GClosure*) { delete static_cast<Icons*>(data); }, G_CONNECT_AFTER);
}

} // namespace platform::gtk

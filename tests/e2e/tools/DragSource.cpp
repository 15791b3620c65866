// A window that offers the files named on its command line to a drag, as a
// file manager does: the drop tests drag from it with xdotool.
//   lv-drag-source TITLE PATH...

#include <gtk/gtk.h>

#include <cstdio>

namespace {

GdkContentProvider* onPrepare(GtkDragSource*, double, double, gpointer files) {
    return gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, static_cast<GdkFileList*>(files));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: lv-drag-source TITLE PATH...\n");
        return 2;
    }
    gtk_init();
    GSList* list = nullptr;
    for (int i = argc - 1; i >= 2; --i) list = g_slist_prepend(list, g_file_new_for_path(argv[i]));
    GdkFileList* files = gdk_file_list_new_from_list(list);
    g_slist_free_full(list, g_object_unref);

    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), argv[1]);
    gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
    GtkWidget* area = gtk_label_new("drag me");
    GtkDragSource* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
    g_signal_connect(source, "prepare", G_CALLBACK(onPrepare), files);
    gtk_widget_add_controller(area, GTK_EVENT_CONTROLLER(source));
    gtk_window_set_child(GTK_WINDOW(window), area);
    gtk_window_present(GTK_WINDOW(window));
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    g_signal_connect_swapped(window, "close-request", G_CALLBACK(g_main_loop_quit), loop);
    std::puts("ready");
    std::fflush(stdout);
    g_main_loop_run(loop);
    return 0;
}

/*
 * Turns files dropped on the window into a script for the main page. One drop target on the window
 * puts pointer motion and the final drop through the same hit test, so files are taken over the
 * main web view only. The local paths of an accepted drop are granted first, and the script built
 * from that grant goes to the caller's callback. The main view is asked for at each event, so it
 * may be absent or change between drops.
 */
#include "platform/gtk/FileDrop.hpp"

#include "platform/glib/Ownership.hpp"
#include "platform/services/dialogs/DroppedFiles.hpp"

#include <string>
#include <vector>

namespace platform::gtk {

namespace {

bool overMainView(GtkWidget* window, const std::function<GtkWidget*()>& mainView, double x, double y) {
    GtkWidget* view = mainView();
    if (!view) return false;
    // The pick gives the topmost widget at the point, so a widget stacked over the web view, not
    // inside it, makes the test fail there.
    GtkWidget* under = gtk_widget_pick(window, x, y, GTK_PICK_DEFAULT);
    return under && (under == view || gtk_widget_is_ancestor(under, view));
}

} // namespace

void acceptFileDrops(GtkWidget* window, std::function<GtkWidget*()> mainView,
                     std::function<void(const std::string& script)> fire) {
    GtkDropTarget* target = gtk_drop_target_new(GDK_TYPE_FILE_LIST, GDK_ACTION_COPY);
    // Capture: the window hears the drop before the web view's own target.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(target), GTK_PHASE_CAPTURE);
    glib::connectForLife(target, "motion", [window, mainView](GtkDropTarget*, double x, double y) -> GdkDragAction {
        return overMainView(window, mainView, x, y) ? GDK_ACTION_COPY : GdkDragAction(0);
    });
    glib::connectForLife(target, "drop",
                         [window, mainView, fire](GtkDropTarget*, const GValue* value, double x, double y) -> gboolean {
                             if (!overMainView(window, mainView, x, y) || !G_VALUE_HOLDS(value, GDK_TYPE_FILE_LIST))
                                 return FALSE;
                             std::vector<std::string> paths;
                             auto* list = static_cast<GdkFileList*>(g_value_get_boxed(value));
                             GSList* files = list ? gdk_file_list_get_files(list) : nullptr;
                             for (GSList* at = files; at; at = at->next) {
                                 // A file without a local path comes back empty and is left out.
                                 // With none left the drop is still taken, but no event fires.
                                 std::string path = glib::takeString(g_file_get_path(G_FILE(at->data)));
                                 if (!path.empty()) paths.push_back(std::move(path));
                             }
                             g_slist_free(files);  // the list's own files stay its own
                             if (!paths.empty()) fire(services::fileDropEventScript(services::grantDroppedFiles(paths)));
                             return TRUE;  // taken: nothing else loads it
                         });
    gtk_widget_add_controller(window, GTK_EVENT_CONTROLLER(target));
}

} // namespace platform::gtk

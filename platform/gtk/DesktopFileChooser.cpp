/*
 * Shows one native file dialog at a time and answers with local paths. choose() sets up the dialog
 * from the request, stores the callback and returns at once; onResponse() later collects the
 * paths, takes the dialog down and calls the callback. dialog_ doubles as the busy flag: it is set
 * from choose() until a response or cancel() clears it.
 */
#include "platform/gtk/DesktopFileChooser.hpp"

#include "platform/foundation/Log.hpp"

#include <string>
#include <utility>
#include <vector>

// GtkFileChooserNative is what GTK before 4.10 offers; later ones call it
// deprecated in favour of GtkFileDialog, which wraps the same portal call.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace platform::gtk {

namespace {

// "" for a place without a local path.
std::string pathOf(GFile* file) { return file ? glib::takeString(g_file_get_path(file)) : std::string(); }

} // namespace

DesktopFileChooser::DesktopFileChooser(GtkWindow* window) : window_(glib::retain(window)) {}

// The response handler holds a bare this, so an open dialog must be destroyed with the chooser.
DesktopFileChooser::~DesktopFileChooser() { cancel(); }

bool DesktopFileChooser::choose(const services::FileRequest& request, Done done) {
    // On false the callback is dropped without being called; the request already showing is
    // unaffected.
    if (dialog_) return false;
    using Kind = services::FileRequest::Kind;
    const GtkFileChooserAction action = request.kind == Kind::openFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                        : request.kind == Kind::saveFile ? GTK_FILE_CHOOSER_ACTION_SAVE
                                                                         : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* title = !request.title.empty()              ? request.title.c_str()
                        : request.kind == Kind::openFolder ? "Open Folder"
                        : request.kind == Kind::saveFile   ? "Save File"
                                                           : "Open File";
    // The two null labels leave the accept and cancel buttons with their default texts.
    dialog_ = glib::adopt(gtk_file_chooser_native_new(title, window_.get(), action, nullptr, nullptr));
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog_.get());
    gtk_file_chooser_set_select_multiple(chooser, request.kind == Kind::openFiles);
    for (const auto& filter : request.filters) {
        auto made = glib::adopt(gtk_file_filter_new());
        gtk_file_filter_set_name(made.get(), filter.name.c_str());
        for (const auto& type : filter.mimeTypes) gtk_file_filter_add_mime_type(made.get(), type.c_str());
        for (const auto& pattern : filter.patterns) gtk_file_filter_add_pattern(made.get(), pattern.c_str());
        gtk_file_chooser_add_filter(chooser, made.get());
    }
    if (request.kind == Kind::saveFile && !request.suggestedName.empty())
        gtk_file_chooser_set_current_name(chooser, request.suggestedName.c_str());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog_.get()), TRUE);
    // Stored before the dialog is shown, so it is in place for any response.
    done_ = std::move(done);
    glib::connectForLife(dialog_.get(), "response",
                         [this](GtkNativeDialog*, int response) { onResponse(response); });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_.get()));
    return true;
}

void DesktopFileChooser::onResponse(int response) {
    std::vector<std::string> paths;
    // Any other response leaves the list empty, so the callback still runs and reads an empty list
    // as nothing chosen.
    if (response == GTK_RESPONSE_ACCEPT) {
        auto files = glib::adopt(gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog_.get())));
        const guint count = g_list_model_get_n_items(files.get());
        for (guint i = 0; i < count; ++i) {
            auto file = glib::adopt(G_FILE(g_list_model_get_item(files.get(), i)));
            // Three chosen items of which one has no local path give two paths; if none has one,
            // the answer looks like a dismissed dialog.
            if (std::string path = pathOf(file.get()); !path.empty()) paths.push_back(std::move(path));
            else log::system("File dialog: a chosen item has no local path; it is left out.");
        }
    }
    // The dialog goes before the answer, so the answer may open the next one.
    auto dialog = std::exchange(dialog_, nullptr);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog.get()));
    // The member is emptied before the call, so a choose() made from inside the callback can store
    // its own without it being overwritten afterwards.
    if (auto done = std::exchange(done_, nullptr)) done(std::move(paths));
}

void DesktopFileChooser::cancel() {
    // Cleared first: a cancelled request gets no answer at all, unlike one the user dismisses.
    done_ = nullptr;
    if (auto dialog = std::exchange(dialog_, nullptr)) gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog.get()));
}

} // namespace platform::gtk

G_GNUC_END_IGNORE_DEPRECATIONS

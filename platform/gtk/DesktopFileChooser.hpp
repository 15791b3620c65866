#pragma once

#include "platform/glib/Ownership.hpp"
#include "platform/services/dialogs/FileChooser.hpp"

#include <gtk/gtk.h>

namespace platform::gtk {

// The desktop's file chooser for the FileDialogs plug-in: GTK's native one,
// which goes through the file chooser portal where one runs and shows GTK's
// own dialog otherwise, modal on the app's window.
class DesktopFileChooser : public services::FileChooser {
public:
    explicit DesktopFileChooser(GtkWindow* window);
    ~DesktopFileChooser() override;

    bool choose(const services::FileRequest& request, Done done) override;
    void cancel() override;

private:
    void onResponse(int response);

    glib::Ref<GtkWindow> window_;
    glib::Ref<GtkFileChooserNative> dialog_;  // the open one, else null
    Done done_;
};

} // namespace platform::gtk

#pragma once

#include "platform/glib/Ownership.hpp"

#include <gtk/gtk.h>

#include <string>

namespace platform::gtk {

// The status bar as a phone draws it over the content: a faint translucent
// band (white at kBandAlpha) over the top statusBarHeight points with the
// clock on the left and a battery on the right. It never takes input. While
// it is on screen its clock wakes the program once a minute, when the minute
// turns, and not at all while it is hidden (landscape, the desktop profile).
class StatusBand {
public:
    static constexpr double kBandAlpha = 0.08;

    StatusBand();
    ~StatusBand();
    StatusBand(const StatusBand&) = delete;
    StatusBand& operator=(const StatusBand&) = delete;

    GtkWidget* widget() const { return area_.get(); }
    void setHeight(double height);  // 0 hides it

private:
    static void draw(GtkDrawingArea*, cairo_t*, int width, int height, gpointer self);
    static gboolean onClock(gpointer self);
    static std::string clockText();
    void startClock();
    void stopClock();

    glib::Ref<GtkWidget> area_;
    glib::Connection mapped_, unmapped_;
    guint clock_ = 0;
    int height_ = -1;
    std::string drawnText_;  // the clock's text as last drawn
};

} // namespace platform::gtk

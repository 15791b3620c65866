#pragma once

#include <gtk/gtk.h>

namespace platform::gtk {

// The status bar as a phone draws it over the content: a faint translucent
// band (white at kBandAlpha) over the top statusBarHeight points with the
// clock on the left and a battery on the right. It never takes input.
class StatusBand {
public:
    static constexpr double kBandAlpha = 0.08;

    StatusBand();
    ~StatusBand();
    StatusBand(const StatusBand&) = delete;
    StatusBand& operator=(const StatusBand&) = delete;

    GtkWidget* widget() const { return area_; }
    void setHeight(double height);  // 0 hides it

private:
    static void draw(GtkDrawingArea*, cairo_t*, int width, int height, gpointer);
    static gboolean onClock(gpointer self);

    GtkWidget* area_;
    guint clock_ = 0;
    int height_ = -1;
};

} // namespace platform::gtk

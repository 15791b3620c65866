/*
 * Paints a clock and a battery into a drawing area and keeps the clock current with one-shot
 * timers. Mapping the widget arms a timer and unmapping removes it; a tick queues a redraw if the
 * time differs from drawnText_, which draw() records, and then arms the next one. The timer holds
 * a raw pointer to this object, so it must not outlive it.
 */
#include "platform/gtk/StatusBand.hpp"

#include "platform/ui/MinuteClock.hpp"

#include <algorithm>
#include <cmath>

namespace platform::gtk {

StatusBand::StatusBand() : area_(glib::sink(gtk_drawing_area_new())) {
    gtk_widget_set_name(area_.get(), "lv-status-band");
    gtk_widget_add_css_class(area_.get(), "lv-status-band");
    gtk_widget_set_can_target(area_.get(), FALSE);
    gtk_widget_set_valign(area_.get(), GTK_ALIGN_START);
    gtk_widget_set_halign(area_.get(), GTK_ALIGN_FILL);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area_.get()), draw, this, nullptr);
    mapped_ = glib::connect(area_.get(), "map", [this](GtkWidget*) { startClock(); });
    unmapped_ = glib::connect(area_.get(), "unmap", [this](GtkWidget*) { stopClock(); });
}

// The handlers are disconnected before the widget is released, so that an unmap during its
// teardown cannot call back into this object.
StatusBand::~StatusBand() {
    stopClock();
    mapped_.disconnect();
    unmapped_.disconnect();
    area_.reset();
}

void StatusBand::setHeight(double height) {
    const int h = static_cast<int>(std::lround(height));
    // height_ starts at -1, so a first call with 0 passes this test and hides the widget.
    if (h == height_) return;
    height_ = h;
    // Hiding a mapped widget also unmaps it, which stops the clock through the handler connected
    // in the constructor.
    gtk_widget_set_visible(area_.get(), h > 0);
    gtk_widget_set_size_request(area_.get(), -1, h);
}

std::string StatusBand::clockText() {
    const auto now = glib::adopt(g_date_time_new_now_local());
    return glib::takeString(g_date_time_format(now.get(), "%H:%M"));
}

// One timer at a time, to just past the next turn of the minute.
void StatusBand::startClock() {
    // A second timer would overwrite the id of the first, which stopClock() could then no longer
    // remove.
    if (clock_) return;
    const auto now = glib::adopt(g_date_time_new_now_local());
    const auto wait =
        platform::ui::untilNextMinute(g_date_time_get_second(now.get()), g_date_time_get_microsecond(now.get()));
    clock_ = g_timeout_add(static_cast<guint>(wait.count()), onClock, this);
}

void StatusBand::stopClock() {
    if (clock_) g_source_remove(clock_);
    clock_ = 0;
}

// A wall clock set back wakes us before the minute has turned: then there is
// nothing new to draw, only the next wait.
gboolean StatusBand::onClock(gpointer data) {
    auto* self = static_cast<StatusBand*>(data);
    // This source ends with the return below, so its id is cleared first: startClock() would
    // otherwise take it as running and arm nothing.
    self->clock_ = 0;
    if (clockText() != self->drawnText_) gtk_widget_queue_draw(self->area_.get());
    self->startClock();
    return G_SOURCE_REMOVE;
}

void StatusBand::draw(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer data) {
    auto* self = static_cast<StatusBand*>(data);
    cairo_set_source_rgba(cr, 1, 1, 1, kBandAlpha);
    cairo_paint(cr);

    self->drawnText_ = clockText();
    const auto layout = glib::adopt(pango_cairo_create_layout(cr));
    PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
    // The text is 0.6 of the band's height within 11 to 17 pixels: a height of 24 gives 14.4, 18
    // gives 11 and 30 gives 17.
    pango_font_description_set_absolute_size(font, std::clamp(height * 0.6, 11.0, 17.0) * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_text(layout.get(), self->drawnText_.c_str(), -1);
    int textWidth = 0, textHeight = 0;
    pango_layout_get_pixel_size(layout.get(), &textWidth, &textHeight);
    // Below the middle, as on phones whose band is taller than the text.
    const double baseline = height > 30 ? height * 0.58 : height / 2.0;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.9);
    // The clock is centred at 17% of the width and the battery at 83%: 68 and 332 for a width of
    // 400. baseline is the vertical middle that both share, not the foot of the letters.
    cairo_move_to(cr, width * 0.17 - textWidth / 2.0, baseline - textHeight / 2.0);
    pango_cairo_show_layout(cr, layout.get());

    // Battery: outline, fill, cap.
    const double bw = 25, bh = 12, bx = width - width * 0.17 - bw / 2, by = baseline - bh / 2;
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    // The half-pixel inset keeps the 1-pixel stroke, which straddles its path, inside the 25 by 12
    // box.
    cairo_rectangle(cr, bx + 0.5, by + 0.5, bw - 1, bh - 1);
    cairo_stroke(cr);
    cairo_rectangle(cr, bx + bw + 1, by + bh / 3, 1.5, bh / 3);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.9);
    // A fixed fill of 80%, not a reading of the machine's battery: 16.8 of the 21 pixels inside.
    cairo_rectangle(cr, bx + 2, by + 2, (bw - 4) * 0.8, bh - 4);
    cairo_fill(cr);
}

} // namespace platform::gtk

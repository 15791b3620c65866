#include "platform/gtk/StatusBand.hpp"

#include <algorithm>
#include <cmath>

namespace platform::gtk {

StatusBand::StatusBand() : area_(gtk_drawing_area_new()) {
    g_object_ref_sink(area_);
    gtk_widget_set_name(area_, "lv-status-band");
    gtk_widget_add_css_class(area_, "lv-status-band");
    gtk_widget_set_can_target(area_, FALSE);
    gtk_widget_set_valign(area_, GTK_ALIGN_START);
    gtk_widget_set_halign(area_, GTK_ALIGN_FILL);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area_), draw, nullptr, nullptr);
    clock_ = g_timeout_add_seconds(15, onClock, this);
}

StatusBand::~StatusBand() {
    if (clock_) g_source_remove(clock_);
    g_object_unref(area_);
}

void StatusBand::setHeight(double height) {
    const int h = static_cast<int>(std::lround(height));
    if (h == height_) return;
    height_ = h;
    gtk_widget_set_visible(area_, h > 0);
    gtk_widget_set_size_request(area_, -1, h);
}

gboolean StatusBand::onClock(gpointer data) {
    gtk_widget_queue_draw(static_cast<StatusBand*>(data)->area_);
    return G_SOURCE_CONTINUE;
}

void StatusBand::draw(GtkDrawingArea*, cairo_t* cr, int width, int height, gpointer) {
    cairo_set_source_rgba(cr, 1, 1, 1, kBandAlpha);
    cairo_paint(cr);

    GDateTime* now = g_date_time_new_now_local();
    char* clock = g_date_time_format(now, "%H:%M");
    g_date_time_unref(now);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans Bold");
    pango_font_description_set_absolute_size(font, std::clamp(height * 0.6, 11.0, 17.0) * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    pango_layout_set_text(layout, clock, -1);
    g_free(clock);
    int textWidth = 0, textHeight = 0;
    pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
    // Below the middle, as on phones whose band is taller than the text.
    const double baseline = height > 30 ? height * 0.58 : height / 2.0;
    cairo_set_source_rgba(cr, 0, 0, 0, 0.9);
    cairo_move_to(cr, width * 0.17 - textWidth / 2.0, baseline - textHeight / 2.0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);

    // Battery: outline, fill, cap.
    const double bw = 25, bh = 12, bx = width - width * 0.17 - bw / 2, by = baseline - bh / 2;
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_rectangle(cr, bx + 0.5, by + 0.5, bw - 1, bh - 1);
    cairo_stroke(cr);
    cairo_rectangle(cr, bx + bw + 1, by + bh / 3, 1.5, bh / 3);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.9);
    cairo_rectangle(cr, bx + 2, by + 2, (bw - 4) * 0.8, bh - 4);
    cairo_fill(cr);
}

} // namespace platform::gtk

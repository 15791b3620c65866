/*
 * Positions child widgets through a custom layout manager that reads a rectangle stored on each
 * child as object data. Placing or filling changes that data, parents the child and queues an
 * allocation; the next layout pass applies it, so nothing moves inside the call itself. A size
 * watch hangs on the container in the same way and is freed with it. The pass notes a new size
 * there and leaves the callback to an idle.
 */
#include "platform/gtk/AbsoluteLayout.hpp"

#include <algorithm>
#include <cmath>

namespace platform::gtk {
namespace {

constexpr const char* kRectKey = "loopview-rect";
constexpr const char* kWatchKey = "loopview-size-watch";

struct SizeWatch {
    SizeChanged changed = nullptr;
    gpointer data = nullptr;
    // The -1 start matches no real allocation, so the first one is reported even at 0 by 0. Both
    // are set in the layout pass, ahead of the report.
    int width = -1, height = -1;  // last reported
    guint idle = 0;

    ~SizeWatch() {
        if (idle) g_source_remove(idle);
    }
    static gboolean report(gpointer self) {
        auto* watch = static_cast<SizeWatch*>(self);
        // Cleared before the callback, which may replace the watch and so delete this one: the
        // destructor must not remove the source that is running.
        watch->idle = 0;
        watch->changed(watch->width, watch->height, watch->data);
        return G_SOURCE_REMOVE;
    }
};

void measure(GtkWidget*, GtkOrientation, int, int* minimum, int* natural, int* minimumBaseline, int* naturalBaseline) {
    *minimum = 0;
    *natural = 0;
    *minimumBaseline = -1;
    *naturalBaseline = -1;
}

void allocate(GtkWidget* container, int width, int height, int) {
    if (auto* watch = static_cast<SizeWatch*>(g_object_get_data(G_OBJECT(container), kWatchKey));
        watch && (watch->width != width || watch->height != height)) {
        watch->width = width;
        watch->height = height;
        // One pending idle is enough, as it reads the size when it runs: 300x200 and then 320x200
        // before it gives a single report of 320x200.
        if (!watch->idle) watch->idle = g_idle_add(SizeWatch::report, watch);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(container); child; child = gtk_widget_get_next_sibling(child)) {
        if (!gtk_widget_should_layout(child)) continue;
        const auto* rect = static_cast<const ui::Rect*>(g_object_get_data(G_OBJECT(child), kRectKey));
        const ui::Rect r = rect ? *rect : ui::Rect::make(0, 0, width, height);
        // A child smaller than its minimum would be refused with a warning.
        int minWidth = 0, minHeight = 0;
        gtk_widget_measure(child, GTK_ORIENTATION_HORIZONTAL, -1, &minWidth, nullptr, nullptr, nullptr);
        gtk_widget_measure(child, GTK_ORIENTATION_VERTICAL, -1, &minHeight, nullptr, nullptr, nullptr);
        // Rounded first, then raised to the minimum: a width of 99.5 becomes 100, and 20 with a
        // minimum of 24 becomes 24.
        const int w = std::max(minWidth, static_cast<int>(std::lround(r.width())));
        const int h = std::max(minHeight, static_cast<int>(std::lround(r.height())));
        graphene_point_t at{static_cast<float>(std::round(r.minX())), static_cast<float>(std::round(r.minY()))};
        gtk_widget_allocate(child, w, h, -1, gsk_transform_translate(nullptr, &at));
    }
}

void storeRect(GtkWidget* child, const ui::Rect* rect) {
    g_object_set_data_full(G_OBJECT(child), kRectKey, rect ? new ui::Rect(*rect) : nullptr,
                           [](gpointer data) { delete static_cast<ui::Rect*>(data); });
}

void adopt(GtkWidget* container, GtkWidget* child) {
    if (gtk_widget_get_parent(child) == container) return;
    // Unparenting drops the old parent's reference, so somebody else must hold the child across
    // the move.
    if (gtk_widget_get_parent(child)) gtk_widget_unparent(child);
    gtk_widget_insert_before(child, container, nullptr);
}

} // namespace

GtkWidget* absoluteContainerNew(GtkAccessibleRole role) {
    GtkWidget* box = GTK_WIDGET(
        g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL, "accessible-role", role, nullptr));
    gtk_widget_set_layout_manager(box, gtk_custom_layout_new(nullptr, measure, allocate));
    gtk_widget_set_overflow(box, GTK_OVERFLOW_HIDDEN);
    return box;
}

void absolutePlace(GtkWidget* container, GtkWidget* child, ui::Rect rect) {
    const auto* old = static_cast<const ui::Rect*>(g_object_get_data(G_OBJECT(child), kRectKey));
    // Compared before storeRect, which frees the rectangle `old` points to. An unchanged rectangle
    // costs no new layout pass.
    const bool moved = !old || !(*old == rect);
    if (moved) storeRect(child, &rect);
    adopt(container, child);
    if (moved) gtk_widget_queue_allocate(container);
}

void absoluteWatchSize(GtkWidget* container, SizeChanged changed, gpointer data) {
    auto* watch = new SizeWatch{changed, data};
    g_object_set_data_full(G_OBJECT(container), kWatchKey, watch,
                           [](gpointer w) { delete static_cast<SizeWatch*>(w); });
}

void absoluteFill(GtkWidget* container, GtkWidget* child) {
    if (g_object_get_data(G_OBJECT(child), kRectKey)) {
        storeRect(child, nullptr);
        gtk_widget_queue_allocate(container);
    }
    adopt(container, child);
}

} // namespace platform::gtk

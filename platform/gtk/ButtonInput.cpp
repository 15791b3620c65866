#include "platform/gtk/ButtonInput.hpp"

#include "platform/ui/TouchInput.hpp"

#include <optional>

namespace platform::gtk {
namespace {

struct Binding {
    GtkWidget* stage;
    std::function<ui::TouchInput*()> touch;
};

// The pointer in stage coordinates, from the event's surface position: the
// widget itself moves while it is dragged, so its own coordinates would not do.
std::optional<ui::Point> pointerInStage(GtkGesture* gesture, const Binding& binding) {
    GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(gesture));
    if (!event) return std::nullopt;
    double sx = 0, sy = 0;
    if (!gdk_event_get_position(event, &sx, &sy)) return std::nullopt;
    GtkNative* native = gtk_widget_get_native(binding.stage);
    if (!native) return std::nullopt;
    double nx = 0, ny = 0;
    gtk_native_get_surface_transform(native, &nx, &ny);
    graphene_point_t in{static_cast<float>(sx - nx), static_cast<float>(sy - ny)};
    graphene_point_t out;
    if (!gtk_widget_compute_point(GTK_WIDGET(native), binding.stage, &in, &out)) return std::nullopt;
    return ui::Point{out.x, out.y};
}

void onBegin(GtkGestureDrag* gesture, double, double, gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    auto* touch = binding->touch();
    auto point = pointerInStage(GTK_GESTURE(gesture), *binding);
    if (!touch || !point) return;
    // Ours alone: no other gesture of the window sees this pointer.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    touch->down(*point);
}

void onUpdate(GtkGestureDrag* gesture, double, double, gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    auto* touch = binding->touch();
    auto point = pointerInStage(GTK_GESTURE(gesture), *binding);
    if (touch && point) touch->move(*point);
}

void onEnd(GtkGestureDrag* gesture, double, double, gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    auto* touch = binding->touch();
    auto point = pointerInStage(GTK_GESTURE(gesture), *binding);
    if (!touch) return;
    if (point) touch->up(*point);
    else touch->cancel();
}

void onCancel(GtkGesture*, GdkEventSequence*, gpointer data) {
    if (auto* touch = static_cast<Binding*>(data)->touch()) touch->cancel();
}

} // namespace

void attachTouchInput(GtkWidget* widget, GtkWidget* stage, std::function<ui::TouchInput*()> touch) {
    GtkGesture* drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
    auto* binding = new Binding{stage, std::move(touch)};
    g_signal_connect(drag, "drag-begin", G_CALLBACK(onBegin), binding);
    g_signal_connect(drag, "drag-update", G_CALLBACK(onUpdate), binding);
    g_signal_connect(drag, "drag-end", G_CALLBACK(onEnd), binding);
    g_signal_connect(drag, "cancel", G_CALLBACK(onCancel), binding);
    g_object_set_data_full(G_OBJECT(drag), "loopview-binding", binding,
                           [](gpointer data) { delete static_cast<Binding*>(data); });
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(drag));
}

} // namespace platform::gtk

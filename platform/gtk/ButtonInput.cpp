/*
 * Turns a primary-button drag on one widget into calls on a ui::TouchInput. attachTouchInput hangs
 * a drag gesture on the widget; its begin, update, end and cancel handlers ask for the current
 * touch input afresh each time and, except for cancel, have pointerInStage work out where the
 * pointer is. The handlers keep no state between events, and when there is no touch input the
 * event is dropped.
 */
#include "platform/gtk/ButtonInput.hpp"

#include "platform/glib/Ownership.hpp"
#include "platform/ui/TouchInput.hpp"

#include <memory>
#include <optional>

namespace platform::gtk {
namespace {

// The stage is a plain pointer with no reference taken, so it has to stay alive for as long as the
// gesture can deliver events. The function may return null.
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
    // The transform is the offset of the native widget's origin on its surface: an event at (120,
    // 90) with a transform of (20, 20) is at (100, 70) in that widget, which the next step maps to
    // the stage.
    graphene_point_t in{static_cast<float>(sx - nx), static_cast<float>(sy - ny)};
    graphene_point_t out;
    if (!gtk_widget_compute_point(GTK_WIDGET(native), binding.stage, &in, &out)) return std::nullopt;
    return ui::Point{out.x, out.y};
}

void onBegin(GtkGestureDrag* gesture, const Binding& binding) {
    auto* touch = binding.touch();
    auto point = pointerInStage(GTK_GESTURE(gesture), binding);
    if (!touch || !point) return;
    // Ours alone: no other gesture of the window sees this pointer.
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
    touch->down(*point);
}

void onUpdate(GtkGestureDrag* gesture, const Binding& binding) {
    auto* touch = binding.touch();
    auto point = pointerInStage(GTK_GESTURE(gesture), binding);
    if (touch && point) touch->move(*point);
}

void onEnd(GtkGestureDrag* gesture, const Binding& binding) {
    auto* touch = binding.touch();
    auto point = pointerInStage(GTK_GESTURE(gesture), binding);
    if (!touch) return;
    // Without a position to release at, the touch is cancelled, so the model is not left with a
    // finger down.
    if (point) touch->up(*point);
    else touch->cancel();
}

void onCancel(const Binding& binding) {
    if (auto* touch = binding.touch()) touch->cancel();
}

} // namespace

void attachTouchInput(GtkWidget* widget, GtkWidget* stage, std::function<ui::TouchInput*()> touch) {
    GtkGesture* drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
    // The gesture's four handlers share it, and it goes with the gesture.
    auto binding = std::make_shared<const Binding>(Binding{stage, std::move(touch)});
    glib::connectForLife(drag, "drag-begin",
                         [binding](GtkGestureDrag* gesture, double, double) { onBegin(gesture, *binding); });
    glib::connectForLife(drag, "drag-update",
                         [binding](GtkGestureDrag* gesture, double, double) { onUpdate(gesture, *binding); });
    glib::connectForLife(drag, "drag-end",
                         [binding](GtkGestureDrag* gesture, double, double) { onEnd(gesture, *binding); });
    glib::connectForLife(drag, "cancel", [binding](GtkGesture*, GdkEventSequence*) { onCancel(*binding); });
    // The widget takes ownership of the gesture here, so it is not unreferenced in this function.
    gtk_widget_add_controller(widget, GTK_EVENT_CONTROLLER(drag));
}

} // namespace platform::gtk

#pragma once

#include "platform/glib/Ownership.hpp"
#include "platform/gtk/AlertCard.hpp"
#include "platform/gtk/AnimationPlayer.hpp"
#include "platform/gtk/StatusBand.hpp"
#include "platform/gtk/ViewStyle.hpp"
#include "platform/ui/Geometry.hpp"

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace platform::ui {
class TouchInput;
class View;
class Window;
} // namespace platform::ui

namespace platform::gtk {

// Mirrors the key window's view tree to widgets. Every model view gets one
// widget (named lv-view-<identifier>, classes lv-view and lv-kind-<kind>)
// placed on a stage at its frame in window coordinates, in z-order (a view
// above its superview, later subviews above earlier ones):
// - a web view: a white box holding the engine's WebKitWebView, which starts
//   below the safe-area top when the view's content inset adjustment is
//   automatic and its frame reaches under the status bar, else fills it;
// - a button: a box showing its image scaled to the frame, taking pointer
//   input for the model (ButtonInput.hpp);
// - any other view: a box with its background colour; it takes no input.
// Corner radius and shadow come from the view's layer, alpha and hidden from
// the view and its ancestors. Over the stage lie the status band and, while
// the top-most presented controller is an alert, the alert card.
// Model changes are coalesced into one sync per burst; running animations
// sync on every tick.
class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    GtkWidget* widget() const { return overlay_.get(); }  // goes into the GtkWindow
    AnimationPlayer& player() { return player_; }
    AlertCard& alertCard() { return alert_; }

    void scheduleSync();
    void sync();
    // Escape: taps the close button of the screen presented in front (the
    // web window's, the in-app browser's), as a click would; false when the
    // main screen is in front.
    bool activateFrontCloseButton();
    // Tab or Shift+Tab with `focus` focused: takes the keyboard between the
    // front screen's page and its button where GTK's own order does not.
    bool moveFocus(GtkWidget* focus);

    // The widget showing a model view, or null (tests, screenshots).
    GtkWidget* widgetFor(std::uint64_t identifier) const;

private:
    static void onStageResized(int width, int height, gpointer self);
    struct Entry;
    struct Walk;
    void walk(const std::shared_ptr<ui::View>& view, ui::Point origin, double alpha, bool hidden, bool interactive,
              Walk& state);
    Entry& entryFor(const std::shared_ptr<ui::View>& view);
    void syncAlert(const std::shared_ptr<ui::Window>& window);
    ui::TouchInput* touchInput();
    static gboolean onSyncIdle(gpointer self);

    glib::Ref<GtkWidget> overlay_;
    GtkWidget* stage_;
    StatusBand band_;
    AlertCard alert_;
    StyleSheet styles_;
    AnimationPlayer player_;
    std::map<std::uint64_t, std::unique_ptr<Entry>> entries_;
    std::unique_ptr<ui::TouchInput> touch_;
    std::weak_ptr<ui::Window> touchWindow_;
    ui::Size stageSize_{-1, -1};
    bool syncQueued_ = false;
    GtkWidget* frontPage_ = nullptr;    // valid until the next sync
    GtkWidget* frontButton_ = nullptr;
    const void* lastFront_ = nullptr;   // compared only, never followed
    bool focusPending_ = false;
};

} // namespace platform::gtk

#pragma once

#include "platform/glib/Ownership.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace platform::ui {
class AlertController;
}

namespace platform::gtk {

// An alert as a modal card over the window: a dimmed scrim that takes every
// click, a card with the title, the message and one button per action. The
// actions keep their order except that the cancel action goes last; two
// actions sit side by side, more stack. Cancel is bold, destructive red.
// Widget names: lv-alert-scrim, lv-alert-card, lv-alert-title,
// lv-alert-message; buttons have the class lv-alert-action (plus
// lv-alert-cancel / lv-alert-destructive) and the action's title as label.
// From the keyboard: Tab between the choices, Enter or Space to take one,
// Escape for the cancel action (the host's key handler), Enter in the text
// field for the first other one; focus starts on the field, else on the
// cancel action, else on the first one.
class AlertCard {
public:
    AlertCard();
    ~AlertCard();
    AlertCard(const AlertCard&) = delete;
    AlertCard& operator=(const AlertCard&) = delete;

    GtkWidget* widget() const { return scrim_.get(); }
    // Shows `alert` (rebuilding the card when it is another one) at `opacity`.
    void show(const std::shared_ptr<ui::AlertController>& alert, double opacity);
    void hide();
    // Escape: the alert's cancel action, if it shows one.
    bool chooseCancel();

private:
    void build(const std::shared_ptr<ui::AlertController>& alert);

    glib::Ref<GtkWidget> scrim_;
    glib::Ref<GtkCssProvider> css_;
    std::weak_ptr<ui::AlertController> shown_;
    GtkWidget* entry_ = nullptr;  // the card's text field, when it has one (owned by the card)
    GtkWidget* firstFocus_ = nullptr;  // the choice the keyboard starts on, until it has focus
};

} // namespace platform::gtk

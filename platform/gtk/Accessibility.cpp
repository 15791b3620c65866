/*
 * Builds invisible but focusable buttons and fires them from the keyboard. The style class added
 * on creation is also the mark by which a focused widget is recognised later, so the two must stay
 * in step. GTK's own activation and activateAccessibleButton both end in the same "clicked"
 * handler.
 */
#include "platform/gtk/Accessibility.hpp"

#include "platform/glib/Ownership.hpp"
#include "platform/ui/Button.hpp"

namespace platform::gtk {
namespace {

constexpr const char* kCss = R"CSS(
button.lv-a11y-button { background-color: transparent; background-image: none; border: none; box-shadow: none;
  padding: 0; margin: 0; min-width: 0; min-height: 0; border-radius: 15px; outline-style: none; }
button.lv-a11y-button:focus-visible { box-shadow: inset 0 0 0 3px #0a84ff; }
)CSS";

void installStyles() {
    static GdkDisplay* installedOn = nullptr;
    GdkDisplay* display = gdk_display_get_default();
    // Without a display nothing is recorded, so a later button tries again.
    if (!display || display == installedOn) return;
    installedOn = display;
    const auto css = glib::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_data(css.get(), kCss, -1);
    // The display keeps its own reference to the provider, so the local one may go at the end of
    // the scope.
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(css.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

} // namespace

GtkWidget* accessibleButtonNew(const std::string& name, std::function<void()> activate) {
    installStyles();
    GtkWidget* button = gtk_button_new();
    gtk_widget_add_css_class(button, "lv-a11y-button");
    gtk_widget_set_can_target(button, FALSE);
    gtk_widget_set_focusable(button, TRUE);
    gtk_widget_set_tooltip_text(button, nullptr);
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
    glib::connectForLife(button, "clicked", [held = std::move(activate)](GtkButton*) {
        // A copy: the tap may tear the button's widget down.
        auto run = held;
        if (run) run();
    });
    return button;
}

bool activateAccessibleButton(GtkWidget* focus) {
    if (!focus || !GTK_IS_BUTTON(focus) || !gtk_widget_has_css_class(focus, "lv-a11y-button")) return false;
    // The handler runs inside this call and may destroy `focus`, so it is not touched afterwards.
    g_signal_emit_by_name(focus, "clicked");
    return true;
}

std::string accessibleNameFor(const ui::Button&) { return "Close"; }

} // namespace platform::gtk

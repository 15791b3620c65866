/*
 * Draws an alert model as widgets and sends the user's choices back to it. Showing an alert builds
 * the card once and later calls for the same alert only adjust opacity and focus, so show can be
 * called for every step of a fade. The model is held weakly, by the card and by its signal
 * handlers alike: a choice made after the alert is gone does nothing. Hiding throws the card away,
 * and the raw pointers to its entry and first button are cleared with it.
 */
#include "platform/gtk/AlertCard.hpp"

#include "platform/ui/AlertController.hpp"

#include <vector>

namespace platform::gtk {
namespace {

constexpr const char* kCss = R"CSS(
#lv-alert-scrim { background-color: rgba(0,0,0,0.4); }
#lv-alert-card { background-color: rgba(250,250,250,0.98); border-radius: 14px; min-width: 270px;
  box-shadow: 0 8px 30px rgba(0,0,0,0.3); }
#lv-alert-title { font-weight: bold; font-size: 17px; color: #000; margin: 18px 16px 2px 16px; }
#lv-alert-message { font-size: 13px; color: #000; margin: 2px 16px 18px 16px; }
#lv-alert-entry { margin: 0 16px 16px 16px; }
.lv-alert-actions { border-top: 1px solid rgba(60,60,67,0.29); }
.lv-alert-action { background: none; border: none; border-radius: 0; box-shadow: none; min-height: 44px;
  color: #007aff; font-size: 17px; padding: 0 8px; }
.lv-alert-action:hover { background-color: rgba(0,0,0,0.05); }
.lv-alert-action:focus-visible { outline: 2px solid #0a84ff; outline-offset: -4px; }
.lv-alert-action + .lv-alert-action { border-left: 1px solid rgba(60,60,67,0.29); }
.lv-alert-actions.vertical .lv-alert-action + .lv-alert-action { border-left: none;
  border-top: 1px solid rgba(60,60,67,0.29); }
.lv-alert-cancel { font-weight: bold; }
.lv-alert-destructive { color: #ff3b30; }
)CSS";

// Enter in the field takes the first choice that is not the cancelling one.
void chooseFirstOther(ui::AlertController& alert) {
    // An alert with nothing but cancelling actions, or none, leaves Enter without effect. The loop
    // ends with the first choice, so the list is not walked on after the alert has acted.
    for (const auto& action : alert.actions())
        if (action->style() != ui::AlertActionStyle::Cancel) {
            alert.chooseAction(action);
            return;
        }
}

} // namespace

AlertCard::AlertCard()
    : scrim_(glib::sink(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0))), css_(glib::adopt(gtk_css_provider_new())) {
    gtk_css_provider_load_from_data(css_.get(), kCss, -1);
    // Ranks above the accessible buttons' styles, which are added at APPLICATION + 1.
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css_.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
    gtk_widget_set_name(scrim_.get(), "lv-alert-scrim");
    gtk_widget_set_hexpand(scrim_.get(), TRUE);
    gtk_widget_set_vexpand(scrim_.get(), TRUE);
    gtk_widget_set_visible(scrim_.get(), FALSE);
    // Clicks on the scrim go nowhere: the alert is modal.
    GtkGesture* swallow = gtk_gesture_click_new();
    gtk_widget_add_controller(scrim_.get(), GTK_EVENT_CONTROLLER(swallow));
}

AlertCard::~AlertCard() {
    // The display holds its own reference to the provider and would go on applying the rules after
    // the card is gone. At shutdown there may be no display left.
    if (auto* display = gdk_display_get_default())
        gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(css_.get()));
}

void AlertCard::show(const std::shared_ptr<ui::AlertController>& alert, double opacity) {
    // An alert that has died locks to null and so counts as another one. Changes to the title or
    // actions of the alert already shown are not picked up, since only build reads them.
    if (shown_.lock() != alert) build(alert);
    gtk_widget_set_opacity(scrim_.get(), opacity);
    gtk_widget_set_visible(scrim_.get(), TRUE);
    // Typing goes to the field, not to the page under the card; without a
    // field the keyboard starts on the cancelling choice (the safe one).
    if (entry_ && !gtk_widget_has_focus(entry_)) gtk_widget_grab_focus(entry_);
    else if (!entry_ && firstFocus_ && gtk_widget_grab_focus(firstFocus_)) firstFocus_ = nullptr;
}

void AlertCard::hide() {
    // Cheap to call repeatedly: with nothing shown there is nothing to take down.
    if (!gtk_widget_get_visible(scrim_.get()) && shown_.expired()) return;
    gtk_widget_set_visible(scrim_.get(), FALSE);
    shown_.reset();
    // Both point into the card that the loop below removes, so they must not outlive it.
    entry_ = nullptr;
    firstFocus_ = nullptr;
    while (GtkWidget* child = gtk_widget_get_first_child(scrim_.get())) gtk_box_remove(GTK_BOX(scrim_.get()), child);
}

bool AlertCard::chooseCancel() {
    // The local shared pointer keeps the alert alive while its action runs, even if that action
    // makes its owner let go of it.
    auto alert = shown_.lock();
    return alert && gtk_widget_get_visible(scrim_.get()) && alert->chooseCancelAction();
}

void AlertCard::build(const std::shared_ptr<ui::AlertController>& alert) {
    // Comes before `shown_` is set, because hide resets it. It also leaves `firstFocus_` null,
    // which the button loop below relies on to find the first choice.
    hide();
    shown_ = alert;
    // Read as an alert dialog named by its title and described by its message.
    GtkWidget* card = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL, "accessible-role",
                                              GTK_ACCESSIBLE_ROLE_ALERT_DIALOG, nullptr));
    gtk_widget_set_name(card, "lv-alert-card");
    gtk_accessible_update_property(GTK_ACCESSIBLE(card), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   alert->title().value_or("").c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   alert->message().value_or("").c_str(), -1);
    gtk_widget_set_halign(card, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(card, GTK_ALIGN_CENTER);
    // Takes all the height of the vertical scrim; only with that spare room can the centre
    // alignment put the card in the middle.
    gtk_widget_set_vexpand(card, TRUE);
    gtk_widget_set_size_request(card, 270, -1);
    gtk_widget_set_overflow(card, GTK_OVERFLOW_HIDDEN);

    auto addLabel = [card](const std::optional<std::string>& text, const char* name) {
        if (!text || text->empty()) return;
        GtkWidget* label = gtk_label_new(text->c_str());
        gtk_widget_set_name(label, name);
        gtk_label_set_wrap(GTK_LABEL(label), TRUE);
        // Caps the natural width, so a long message wraps instead of stretching the card.
        gtk_label_set_max_width_chars(GTK_LABEL(label), 30);
        gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
        gtk_box_append(GTK_BOX(card), label);
    };
    addLabel(alert->title(), "lv-alert-title");
    addLabel(alert->message(), "lv-alert-message");
    if (alert->textField()) {
        GtkWidget* entry = gtk_entry_new();
        gtk_widget_set_name(entry, "lv-alert-entry");
        // Set before "changed" is connected, so filling the field does not write the same text
        // back to the model.
        gtk_editable_set_text(GTK_EDITABLE(entry), alert->textField()->c_str());
        const std::weak_ptr<ui::AlertController> target = alert;
        glib::connectForLife(entry, "changed", [target](GtkEditable* field) {
            if (auto shown = target.lock()) shown->setTextFieldText(gtk_editable_get_text(field));
        });
        glib::connectForLife(entry, "activate", [target](GtkEntry*) {
            if (auto shown = target.lock()) chooseFirstOther(*shown);
        });
        gtk_box_append(GTK_BOX(card), entry);
        entry_ = entry;
    }

    // Two passes keep the order within each group: Cancel, Delete, Save becomes Delete, Save,
    // Cancel.
    std::vector<std::shared_ptr<ui::AlertAction>> ordered;
    for (const auto& a : alert->actions())
        if (a->style() != ui::AlertActionStyle::Cancel) ordered.push_back(a);
    for (const auto& a : alert->actions())
        if (a->style() == ui::AlertActionStyle::Cancel) ordered.push_back(a);

    // Just two go in a row; one, three or more are stacked. The class has to follow the
    // orientation, as the style sheet draws the dividing line on the left in a row and on top in a
    // stack.
    const bool sideBySide = ordered.size() == 2;
    GtkWidget* row = gtk_box_new(sideBySide ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_add_css_class(row, "lv-alert-actions");
    gtk_widget_add_css_class(row, sideBySide ? "horizontal" : "vertical");
    gtk_box_set_homogeneous(GTK_BOX(row), TRUE);
    std::weak_ptr<ui::AlertController> weak = alert;
    for (const auto& action : ordered) {
        GtkWidget* button = gtk_button_new_with_label(action->title().c_str());
        gtk_widget_add_css_class(button, "lv-alert-action");
        if (action->style() == ui::AlertActionStyle::Cancel) gtk_widget_add_css_class(button, "lv-alert-cancel");
        if (action->style() == ui::AlertActionStyle::Destructive)
            gtk_widget_add_css_class(button, "lv-alert-destructive");
        gtk_widget_set_hexpand(button, TRUE);
        // Tab moves between the choices, Enter or Space takes one.
        gtk_widget_set_focusable(button, TRUE);
        // The first button is taken provisionally and a cancelling one replaces it: with Delete,
        // Save, Cancel it is Delete, then Cancel. show clears it once the focus has been taken, so
        // later calls do not pull the keyboard back from a choice reached by Tab.
        if (!firstFocus_ || action->style() == ui::AlertActionStyle::Cancel) firstFocus_ = button;
        // The action is held strongly, the alert weakly, so the button does not keep the alert
        // alive.
        glib::connectForLife(button, "clicked", [weak, action](GtkButton*) {
            if (auto shown = weak.lock()) shown->chooseAction(action);
        });
        gtk_box_append(GTK_BOX(row), button);
    }
    if (!ordered.empty()) gtk_box_append(GTK_BOX(card), row);
    gtk_box_append(GTK_BOX(scrim_.get()), card);
}

} // namespace platform::gtk

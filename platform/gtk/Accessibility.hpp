#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

namespace platform::ui {
class Button;
}

namespace platform::gtk {

// The screen reader's and the keyboard's way to a model button: a real
// GtkButton laid over the button's widget, transparent and taking no
// pointer input (ButtonInput.hpp has the pointer), focusable, named for
// assistive technologies, activated by Enter or Space and by AT-SPI's
// "click" action; `activate` then runs the button's tap. A focus ring shows
// where the keyboard is.
GtkWidget* accessibleButtonNew(const std::string& name, std::function<void()> activate);

// Enter or Space on `focus`: when it is such a button, its tap runs now
// (GTK's own key activation of a button that takes no pointer is unreliable
// over a web view); true when it was one.
bool activateAccessibleButton(GtkWidget* focus);

// The name a model button is read by: its buttons all close their screen
// (the web window's and the in-app browser's), drawn as an image only.
std::string accessibleNameFor(const ui::Button& button);

} // namespace platform::gtk

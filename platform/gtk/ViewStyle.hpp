#pragma once

#include "platform/glib/Ownership.hpp"

#include <gtk/gtk.h>

#include <cstdint>
#include <map>
#include <string>

namespace platform::ui {
class View;
}

namespace platform::gtk {

// The widget name of a model view's widget: "lv-view-<identifier>".
std::string widgetNameFor(std::uint64_t identifier);

// The CSS rule for a view's widget: background colour, corner radius and the
// layer's shadow. Web views without a colour get white, as a page does.
std::string cssRuleFor(const ui::View& view);

// A button with a clear background casts its shadow from its image's shape,
// as a layer with transparent content does, not from its rectangle.
bool shadowFollowsImage(const ui::View& view);

// One style sheet on the display holding a rule per view; reloaded only when
// a rule changed.
class StyleSheet {
public:
    StyleSheet();
    ~StyleSheet();
    StyleSheet(const StyleSheet&) = delete;
    StyleSheet& operator=(const StyleSheet&) = delete;

    void set(std::uint64_t identifier, std::string rule);
    void remove(std::uint64_t identifier);
    void flush();  // reloads when something changed

private:
    glib::Ref<GtkCssProvider> provider_;
    std::map<std::uint64_t, std::string> rules_;
    bool dirty_ = false;
};

} // namespace platform::gtk

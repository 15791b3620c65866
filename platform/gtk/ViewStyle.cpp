/*
 * Turns a view's look into CSS text and keeps these rules in one provider for the whole display.
 * cssRuleFor() selects by the name that widgetNameFor() makes, so a rule reaches a widget only if
 * it carries that name. StyleSheet's set() and remove() just mark the sheet dirty; flush() then
 * rebuilds and loads the full text, so many changes can share one reload.
 */
#include "platform/gtk/ViewStyle.hpp"

#include "platform/ui/View.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform::gtk {
namespace {

// The fixed part: every model widget starts bare, whatever the theme says.
constexpr const char* kBase =
    ".lv-view { padding: 0; margin: 0; border: none; min-width: 0; min-height: 0; background: none; "
    "box-shadow: none; }\n";

// Keeps three significant digits: 12.345 becomes 12.3.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

// Channels are clamped to 0..1 and scaled to 0..255, so 0.5 becomes 128, while alpha stays a
// fraction. It is a separate parameter because a shadow uses the layer's opacity in place of its
// colour's own alpha.
std::string rgba(const ui::Color& c, double alpha) {
    auto channel = [](double v) { return std::to_string(static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255))); };
    return "rgba(" + channel(c.red) + "," + channel(c.green) + "," + channel(c.blue) + "," +
           number(std::clamp(alpha, 0.0, 1.0)) + ")";
}

} // namespace

std::string widgetNameFor(std::uint64_t identifier) { return "lv-view-" + std::to_string(identifier); }

bool shadowFollowsImage(const ui::View& view) {
    const auto& background = view.backgroundColor();
    return std::string(view.kindName()) == "button" && view.layer().shadowOpacity > 0 &&
           (!background || background->alpha <= 0);
}

std::string cssRuleFor(const ui::View& view) {
    std::string body;
    std::string image;
    const auto& background = view.backgroundColor();
    if (background) body += "background-color: " + rgba(*background, background->alpha) + "; ";
    else if (std::string(view.kindName()) == "webview") body += "background-color: #ffffff; ";
    const auto& layer = view.layer();
    if (layer.cornerRadius > 0) body += "border-radius: " + number(layer.cornerRadius) + "px; ";
    if (layer.shadowOpacity > 0) {
        // The CSS blur is twice the layer's radius: offset 0 and 2, radius 4 and black at 0.3 give
        // "0px 2px 8px rgba(0,0,0,0.3)".
        const std::string shadow = number(layer.shadowOffset.width) + "px " + number(layer.shadowOffset.height) +
                                   "px " + number(layer.shadowRadius * 2) + "px " +
                                   rgba(layer.shadowColor, layer.shadowOpacity);
        // The icon shadow belongs on the button's image child, so it is collected apart and gets
        // its own selector below.
        if (shadowFollowsImage(view)) image = "-gtk-icon-shadow: " + shadow + "; ";
        else body += "box-shadow: " + shadow + "; ";
    }
    const std::string name = "#" + widgetNameFor(view.identifier());
    std::string rule;
    // A view with nothing to style yields an empty string, not an empty block.
    if (!body.empty()) rule += name + " { " + body + "}\n";
    if (!image.empty()) rule += name + " > image { " + image + "}\n";
    return rule;
}

StyleSheet::StyleSheet() : provider_(glib::adopt(gtk_css_provider_new())) {
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider_.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    // flush() skips a clean sheet, so this makes it load kBase before there is any rule.
    dirty_ = true;
    flush();
}

StyleSheet::~StyleSheet() {
    if (auto* display = gdk_display_get_default())
        gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(provider_.get()));
}

void StyleSheet::set(std::uint64_t identifier, std::string rule) {
    auto found = rules_.find(identifier);
    // An unchanged rule leaves the sheet clean, which spares the display a reload.
    if (found != rules_.end() && found->second == rule) return;
    rules_[identifier] = std::move(rule);
    dirty_ = true;
}

void StyleSheet::remove(std::uint64_t identifier) {
    if (rules_.erase(identifier)) dirty_ = true;
}

void StyleSheet::flush() {
    if (!dirty_) return;
    dirty_ = false;
    std::string css = kBase;
    // The order of the rules does not matter against kBase: their #name selectors outrank its
    // .lv-view class.
    for (const auto& [id, rule] : rules_) css += rule;
    gtk_css_provider_load_from_data(provider_.get(), css.c_str(), static_cast<gssize>(css.size()));
}

} // namespace platform::gtk

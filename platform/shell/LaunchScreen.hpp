#pragma once

#include "platform/ui/Color.hpp"
#include "platform/ui/View.hpp"

#include <memory>
#include <optional>
#include <string>

namespace platform::shell {

// The launch screen, from <bundle resources>/LaunchScreen/LaunchScreen.json:
//   { "backgroundColor": "#RRGGBB" or "#RRGGBBAA", "image": "<asset name>" or null }
// The image, when named and found in the asset catalog, sits centred at its
// own size.
struct LaunchScreen {
    ui::Color backgroundColor = ui::Color::white();
    std::optional<std::string> image;

    // A missing or malformed file gives the defaults, with one line when malformed.
    static LaunchScreen load(const std::string& path);
    // <resources>/LaunchScreen/LaunchScreen.json.
    static std::string pathIn(const std::string& resources);

    // The view showing it with the given frame.
    std::shared_ptr<ui::View> makeView(ui::Rect frame) const;
};

// "#RRGGBB" or "#RRGGBBAA".
std::optional<ui::Color> colorFromHexText(const std::string& text);

} // namespace platform::shell

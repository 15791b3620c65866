/*
 * Reads a JSON description of the launch screen and builds a view from it. Loading starts from the
 * defaults and overwrites only members that are present and usable, so a bad colour does not
 * discard a good image. The view is a resizable background with the image, if found, centred on
 * top.
 */
#include "platform/shell/LaunchScreen.hpp"

#include "platform/foundation/FileManager.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"
#include "platform/ui/Button.hpp"
#include "platform/ui/Image.hpp"

#include <cctype>

namespace platform::shell {

std::optional<ui::Color> colorFromHexText(const std::string& text) {
    // Seven or nine characters leave an even number of digits after "#", so text[i + 1] below
    // stays in range.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    // Alpha starts at 1 for the six-digit form: "#FF8000" gives 1, 128/255 (about 0.502), 0 and 1.
    double parts[4] = {0, 0, 0, 1};
    for (std::size_t i = 1, part = 0; i < text.size(); i += 2, ++part) {
        // Checking both digits first keeps std::stoi from throwing, or from accepting a sign or
        // space.
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) || !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            return std::nullopt;
        parts[part] = std::stoi(text.substr(i, 2), nullptr, 16) / 255.0;
    }
    return ui::Color::withRGBA(parts[0], parts[1], parts[2], parts[3]);
}

std::string LaunchScreen::pathIn(const std::string& resources) {
    return appendingPathComponent(appendingPathComponent(resources, "LaunchScreen"), "LaunchScreen.json");
}

LaunchScreen LaunchScreen::load(const std::string& path) {
    LaunchScreen screen;
    auto bytes = FileManager::defaultManager()->contentsAtPath(path);
    if (!bytes) return screen;
    auto value = parseJson(*bytes);
    const auto* object = value ? value->if_object() : nullptr;
    if (!object) {
        log::system(log::format("Launch screen %@ is not a JSON object; using a plain one.", {path}));
        return screen;
    }
    if (const auto* color = object->if_contains("backgroundColor"); color && color->is_string()) {
        if (auto parsed = colorFromHexText(std::string(color->get_string()))) screen.backgroundColor = *parsed;
        else log::system(log::format("Launch screen colour \"%@\" is not #RRGGBB or #RRGGBBAA.", {color->get_string()}));
    }
    if (const auto* image = object->if_contains("image"); image && image->is_string() && !image->get_string().empty())
        screen.image = std::string(image->get_string());
    return screen;
}

std::shared_ptr<ui::View> LaunchScreen::makeView(ui::Rect frame) const {
    auto view = ui::View::create(frame);
    view->setBackgroundColor(backgroundColor);
    view->setAutoresizingMask(ui::AutoresizingFlexibleWidth | ui::AutoresizingFlexibleHeight);
    if (image) {
        if (auto picture = ui::Image::imageNamed(*image)) {
            // A button without targets is the model's one view that shows an image.
            auto holder = ui::Button::buttonWithType(ui::ButtonType::Custom);
            holder->setImage(picture, ui::ControlStates::Normal);
            // Keeps the button from taking touches, since it serves only as a picture.
            holder->setUserInteractionEnabled(false);
            auto size = picture->size();
            // A 100 by 60 image in a 400 by 800 frame lands at (150, 370). An image larger than
            // the frame gets a negative origin and overhangs equally on both sides.
            holder->setFrame(ui::Rect::make((frame.width() - size.width) / 2, (frame.height() - size.height) / 2,
                                            size.width, size.height));
            view->addSubview(holder);
        }
    }
    return view;
}

} // namespace platform::shell

/*
 * Keeps one image for each control state and runs the registered actions whose event mask overlaps
 * the events sent.
 */
#include "platform/ui/Button.hpp"

namespace platform::ui {

std::shared_ptr<Button> Button::buttonWithType(ButtonType type) { return std::make_shared<Button>(type); }

void Button::setImage(std::shared_ptr<Image> image, ControlState state) {
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    recordChange();
}

std::shared_ptr<Image> Button::imageForState(ControlState state) const {
    auto it = images_.find(state);
    // The state is matched as a whole value, so Highlighted | Selected (5) does not find an image
    // stored under 1 or 4 and takes the Normal one.
    if (it == images_.end()) it = images_.find(ControlStates::Normal);
    return it == images_.end() ? nullptr : it->second;
}

void Button::sendActionsForControlEvents(ControlEvents events) {
    auto targets = targets_;  // an action may add targets
    for (const auto& t : targets)
        if (t.events & events) t.invoke();
}

} // namespace platform::ui

/*
 * Builds the close button and does the plain arithmetic for dragging it. The functions keep no
 * state: the controller takes limits from the current insets and sizes, passes each new centre
 * through clamp, and asks snapTargetX for the side when the drag ends. Positions are centres, so
 * half the button's size enters each bound.
 */
#include "webwindow/FloatingActionButton.hpp"

#include "platform/ui/Image.hpp"

namespace app::fab {

using namespace platform::ui;

std::shared_ptr<Button> makeButton() {
    auto button = Button::buttonWithType(ButtonType::Custom);
    // Without the app's image the button would be there but invisible.
    auto image = Image::imageNamed("backlobby");
    button->setImage(image ? image : Image::systemImageNamed("xmark.circle.fill"), ControlStates::Normal);
    button->setBackgroundColor(Color::clear());
    button->layer().cornerRadius = 15.0;
    button->layer().shadowOpacity = 0.3f;
    button->layer().shadowRadius = 4.0;
    // The values above are written straight into the layer's fields; the button is told once,
    // after the last of them.
    button->layerDidChange();
    return button;
}

std::vector<std::shared_ptr<LayoutConstraint>> restingConstraints(const std::shared_ptr<Button>& button,
                                                                  const std::shared_ptr<View>& root) {
    return {
        button->trailingAnchor().constraintEqualToAnchor(root->trailingAnchor(), -kEdgeGap),
        button->bottomAnchor().constraintEqualToAnchor(root->safeAreaLayoutGuide().centerYAnchor(), -kEdgeGap),
        button->widthAnchor().constraintEqualToConstant(kSize),
        button->heightAnchor().constraintEqualToConstant(kSize),
    };
}

Limits limits(EdgeInsets insets, Size bounds, Size button) {
    // In a 400 by 800 view with insets of 40 at the top and 20 at the bottom, a 60 by 60 button
    // gets x from 30 to 370 and y from 70 to 750.
    return Limits{
        insets.left + button.width / 2,
        bounds.width - insets.right - button.width / 2,
        insets.top + button.height / 2,
        bounds.height - insets.bottom - button.height / 2,
    };
}

double clamp(double c, double lo, double hi) {
    // With lo 100 and hi 80, as in a view too small for the button, low becomes 100 and the result
    // is 80.
    double low = c <= lo ? lo : c;
    return hi < low ? hi : low;
}

double snapTargetX(double centreX, double screenWidth, EdgeInsets insets, double buttonWidth) {
    // On a screen 400 wide without insets, a centre of 201 goes to 368 and one of exactly 200 goes
    // to 32.
    if (centreX > screenWidth / 2) return screenWidth - insets.right - kEdgeGap - buttonWidth / 2;
    return insets.left + kEdgeGap + buttonWidth / 2;
}

} // namespace app::fab

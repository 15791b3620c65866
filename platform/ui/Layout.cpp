/*
 * Builds constraints from anchors and switches them on and off. An active constraint sits in the
 * list of its first anchor's view, which keeps it alive; switching it on or off marks that view's
 * superview for layout. No frames are computed here.
 */
#include "platform/ui/Layout.hpp"

#include "platform/ui/View.hpp"

#include <algorithm>

namespace platform::ui {

std::shared_ptr<LayoutConstraint> LayoutXAxisAnchor::constraintEqualToAnchor(const LayoutXAxisAnchor& other,
                                                                            double constant) const {
    return std::make_shared<LayoutConstraint>(*this, LayoutAnchor(other), 1.0, constant);
}

std::shared_ptr<LayoutConstraint> LayoutYAxisAnchor::constraintEqualToAnchor(const LayoutYAxisAnchor& other,
                                                                            double constant) const {
    return std::make_shared<LayoutConstraint>(*this, LayoutAnchor(other), 1.0, constant);
}

std::shared_ptr<LayoutConstraint> LayoutDimension::constraintEqualToAnchor(const LayoutDimension& other,
                                                                          double multiplier, double constant) const {
    return std::make_shared<LayoutConstraint>(*this, LayoutAnchor(other), multiplier, constant);
}

std::shared_ptr<LayoutConstraint> LayoutDimension::constraintEqualToConstant(double constant) const {
    // Without a second anchor there is nothing to multiply, hence the 0.
    return std::make_shared<LayoutConstraint>(*this, std::nullopt, 0.0, constant);
}

void LayoutConstraint::setActive(bool active) {
    // Repeating the current value leaves the list alone and asks for no layout.
    if (active == active_) return;
    active_ = active;
    auto view = first_.view();
    // If the view has gone, only the flag changes.
    if (!view) return;
    auto& list = view->constraints_;
    // Needs an object owned by a shared_ptr, as the factories above create. It also keeps the
    // constraint alive through the erase below, when the list may hold the last other reference.
    auto self = shared_from_this();
    if (active) {
        if (std::find(list.begin(), list.end(), self) == list.end()) list.push_back(self);
    } else {
        list.erase(std::remove(list.begin(), list.end(), self), list.end());
    }
    if (auto parent = view->superview()) parent->setNeedsLayout();
}

void LayoutConstraint::activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints)
        if (c) c->setActive(true);
}

void LayoutConstraint::deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
    for (const auto& c : constraints)
        if (c) c->setActive(false);
}

} // namespace platform::ui

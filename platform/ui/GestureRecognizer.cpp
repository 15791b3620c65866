/*
 * Turns touch locations into pan states and action calls. touchBegan starts tracking; moves then
 * fire Began once and Changed after that, and an end or cancel stops tracking, so further calls
 * are ignored until the next touchBegan. The translation is not stored but worked out from the
 * last location, a base point and an offset.
 */
#include "platform/ui/GestureRecognizer.hpp"

#include <cmath>

namespace platform::ui {

Point PanGestureRecognizer::translationInView(const View*) const {
    // With last_ at x 30, a base of 10 and an offset of 5, the x translation is 25.
    return {last_.x - translationBase_.x + translationOffset_.x, last_.y - translationBase_.y + translationOffset_.y};
}

void PanGestureRecognizer::setTranslation(Point translation, const View*) {
    translationBase_ = last_;
    translationOffset_ = translation;
}

void PanGestureRecognizer::touchBegan(Point location) {
    tracking_ = true;
    start_ = last_ = translationBase_ = location;
    translationOffset_ = {};
    setState(GestureRecognizerState::Possible);
}

void PanGestureRecognizer::touchMoved(Point location) {
    if (!tracking_) return;
    last_ = location;
    switch (state_) {
    case GestureRecognizerState::Possible:
        // Straight-line distance from the start: a move of (6, 8) is exactly 10 and begins the
        // pan.
        if (std::hypot(location.x - start_.x, location.y - start_.y) >= kHysteresis) fire(GestureRecognizerState::Began);
        break;
    case GestureRecognizerState::Began:
    case GestureRecognizerState::Changed: fire(GestureRecognizerState::Changed); break;
    default: break;
    }
}

void PanGestureRecognizer::touchEnded(Point location) {
    if (!tracking_) return;
    tracking_ = false;
    if (state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed) {
        last_ = location;
        fire(GestureRecognizerState::Ended);
    } else {
        setState(GestureRecognizerState::Failed);
    }
}

void PanGestureRecognizer::touchCancelled() {
    if (!tracking_) return;
    tracking_ = false;
    if (state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed)
        fire(GestureRecognizerState::Cancelled);
    else
        setState(GestureRecognizerState::Failed);
}

void PanGestureRecognizer::simulate(GestureRecognizerState state, Point translation) {
    // Moving the base to last_ cancels the location terms, so the action reads exactly the given
    // translation.
    translationBase_ = last_;
    translationOffset_ = translation;
    fire(state);
}

void PanGestureRecognizer::fire(GestureRecognizerState state) {
    setState(state);
    if (action_) action_(*this);
}

} // namespace platform::ui

/*
 * Follows one press from down to up or cancel and passes it to the recognisers and the button
 * found between the hit view and the root. The targets are chosen once, in down, and held weakly,
 * so one that is destroyed during the press is skipped. Without an active press, move, up and
 * cancel do nothing.
 */
#include "platform/ui/TouchInput.hpp"

#include "platform/ui/Button.hpp"
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {
namespace {

bool recognising(const GestureRecognizer& r) {
    return r.state() == GestureRecognizerState::Began || r.state() == GestureRecognizerState::Changed;
}

} // namespace

void TouchInput::down(Point location) {
    // A second down without an up ends the earlier press as cancelled.
    if (active_) cancel();
    if (!window_) return;
    auto hit = window_->hitTest(location);
    hit_ = hit;
    button_.reset();
    recognizers_.clear();
    buttonCancelled_ = false;
    active_ = true;
    for (auto v = hit; v; v = v->superview()) {
        // Only the button nearest to the hit view is kept.
        if (button_.expired())
            if (auto button = std::dynamic_pointer_cast<Button>(v)) button_ = button;
        for (const auto& r : v->gestureRecognizers()) recognizers_.push_back(r);
    }
    for (const auto& weak : recognizers_)
        if (auto r = weak.lock()) r->touchBegan(location);
    if (auto button = button_.lock()) button->sendActionsForControlEvents(ControlEvent::TouchDown);
}

void TouchInput::move(Point location) {
    if (!active_) return;
    bool cancelsButton = false;
    for (const auto& weak : recognizers_) {
        if (auto r = weak.lock()) {
            r->touchMoved(location);
            // Tested after touchMoved, because this very move may be what makes the recogniser
            // begin.
            if (recognising(*r) && r->cancelsTouchesInView()) cancelsButton = true;
        }
    }
    if (cancelsButton && !buttonCancelled_) {
        // Stays set until the next down, so TouchCancel goes out once and up sends the button
        // nothing.
        buttonCancelled_ = true;
        if (auto button = button_.lock()) button->sendActionsForControlEvents(ControlEvent::TouchCancel);
    }
}

void TouchInput::up(Point location) {
    if (!active_) return;
    active_ = false;
    for (const auto& weak : recognizers_)
        if (auto r = weak.lock()) r->touchEnded(location);
    auto button = button_.lock();
    // Checked after the recognisers have run, as they may have moved the button or taken it out of
    // the window.
    if (button && !buttonCancelled_ && button->window() == window_ && button->frameInWindow().contains(location))
        button->sendActionsForControlEvents(ControlEvent::TouchUpInside);
    recognizers_.clear();
    button_.reset();
    hit_.reset();
}

void TouchInput::cancel() {
    if (!active_) return;
    active_ = false;
    for (const auto& weak : recognizers_)
        if (auto r = weak.lock()) r->touchCancelled();
    if (!buttonCancelled_)
        if (auto button = button_.lock()) button->sendActionsForControlEvents(ControlEvent::TouchCancel);
    recognizers_.clear();
    button_.reset();
    hit_.reset();
}

void TouchInput::tap(Point location) {
    down(location);
    up(location);
}

void TouchInput::drag(Point from, Point to, int steps) {
    if (steps < 1) steps = 1;
    down(from);
    for (int i = 1; i <= steps; ++i) {
        // With 4 steps from x 0 to 100 the moves land on 25, 50, 75 and 100.
        double t = static_cast<double>(i) / steps;
        move({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    up(to);
}

} // namespace platform::ui

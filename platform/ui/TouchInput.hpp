#pragma once

#include "platform/ui/Geometry.hpp"

#include <memory>
#include <vector>

namespace platform::ui {

class Button;
class GestureRecognizer;
class View;
class Window;

// One finger on the window, in window coordinates. Hosts and tests feed it:
// down hits the deepest view; moves go to the pan recognisers of that view and
// its ancestors; once a recogniser that cancels touches has begun, the button
// under the finger loses its touch (a drag is never a tap); up inside the
// button otherwise sends its touch-up-inside.
class TouchInput {
public:
    explicit TouchInput(std::shared_ptr<Window> window) : window_(std::move(window)) {}

    void down(Point location);
    void move(Point location);
    void up(Point location);
    void cancel();

    // A press and release at one point.
    void tap(Point location);
    // down at from, moves in `steps` equal steps, up at to.
    void drag(Point from, Point to, int steps = 10);

private:
    std::shared_ptr<Window> window_;
    std::weak_ptr<View> hit_;
    std::weak_ptr<Button> button_;
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers_;
    bool buttonCancelled_ = false;
    bool active_ = false;
};

} // namespace platform::ui

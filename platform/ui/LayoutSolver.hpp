#pragma once

namespace platform::ui {

class View;

// Places each subview of `superview` whose autoresizing translation is off at
// the frame its active constraints give; attributes no constraint fixes keep
// the current frame's values.
void solveSubviewLayout(View& superview);

} // namespace platform::ui

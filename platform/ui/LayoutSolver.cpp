/*
 * Turns the active constraints of each subview into a frame in its superview's coordinates, one
 * constraint at a time rather than as a system of equations. Each constraint reads the current
 * rectangle of its second anchor, if it has one, and the resulting number is filed under the
 * horizontal or vertical Axis. The two axes then give origin and size, and the frame is written at
 * once, so subviews handled later in the round already see it.
 */
#include "platform/ui/LayoutSolver.hpp"

#include "platform/ui/View.hpp"

#include <optional>

namespace platform::ui {
namespace {

bool horizontal(LayoutAttribute a) {
    switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Right:
    case LayoutAttribute::Leading:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Width:
    case LayoutAttribute::CenterX: return true;
    default: return false;
    }
}

double valueOf(const Rect& r, LayoutAttribute a) {
    switch (a) {
    case LayoutAttribute::Left:
    case LayoutAttribute::Leading: return r.minX();  // left to right
    case LayoutAttribute::Right:
    case LayoutAttribute::Trailing: return r.maxX();
    case LayoutAttribute::Top: return r.minY();
    case LayoutAttribute::Bottom: return r.maxY();
    case LayoutAttribute::Width: return r.width();
    case LayoutAttribute::Height: return r.height();
    case LayoutAttribute::CenterX: return r.midX();
    case LayoutAttribute::CenterY: return r.midY();
    }
    return 0;
}

// The anchor's rectangle (view frame or safe-area guide) in the coordinates of `space`.
std::optional<Rect> rectIn(const LayoutAnchor& anchor, const View& space) {
    auto view = anchor.view();
    if (!view) return std::nullopt;
    Rect r;
    if (view.get() == &space) {
        r = anchor.isSafeAreaGuide() ? space.safeAreaFrame() : space.bounds();
    } else {
        // bounds() and safeAreaFrame() are relative to the view itself, so the view's window
        // origin is added and that of `space` taken off. A view at (30, 50) in the window, seen
        // from a space at (10, 20), gets origin (20, 30).
        Rect inWindow = view->frameInWindow();
        r = anchor.isSafeAreaGuide() ? view->safeAreaFrame() : view->bounds();
        r.origin.x += inWindow.origin.x;
        r.origin.y += inWindow.origin.y;
        Point spaceOrigin = space.frameInWindow().origin;
        r.origin.x -= spaceOrigin.x;
        r.origin.y -= spaceOrigin.y;
    }
    return r;
}

// What the constraints have fixed along one axis. Left, Leading and Top share one slot, so a later
// constraint on the same edge replaces the earlier value.
struct Axis {
    std::optional<double> min, max, mid, size;

    void set(LayoutAttribute a, double v) {
        switch (a) {
        case LayoutAttribute::Left:
        case LayoutAttribute::Leading:
        case LayoutAttribute::Top: min = v; break;
        case LayoutAttribute::Right:
        case LayoutAttribute::Trailing:
        case LayoutAttribute::Bottom: max = v; break;
        case LayoutAttribute::CenterX:
        case LayoutAttribute::CenterY: mid = v; break;
        case LayoutAttribute::Width:
        case LayoutAttribute::Height: size = v; break;
        }
    }

    // Returns {origin, size}, starting from the current ones.
    std::pair<double, double> solve(double origin, double length) const {
        // An explicit size wins, then any two known positions give one: min 10 with mid 60 gives
        // 100. The origin needs the size first, since max 110 with size 30 means origin 80.
        double s = length;
        if (size) s = *size;
        else if (min && max) s = *max - *min;
        else if (min && mid) s = 2 * (*mid - *min);
        else if (max && mid) s = 2 * (*max - *mid);
        double o = origin;
        if (min) o = *min;
        else if (max) o = *max - s;
        else if (mid) o = *mid - s / 2;
        return {o, s};
    }
};

Rect solveOne(const View& sub, const View& superview) {
    Axis x, y;
    for (const auto& c : sub.constraints()) {
        if (!c->isActive()) continue;
        const auto& first = c->firstAnchor();
        if (first.view().get() != &sub || first.isSafeAreaGuide()) continue;
        double value = c->constant();
        if (const auto& second = c->secondAnchor()) {
            auto r = rectIn(*second, superview);
            if (!r) continue;
            // Half of a width of 200 plus a constant of 10 gives 110. Without a second anchor the
            // constant alone is the value, as for a fixed width.
            value = c->multiplier() * valueOf(*r, second->attribute()) + c->constant();
        }
        (horizontal(first.attribute()) ? x : y).set(first.attribute(), value);
    }
    Rect f = sub.frame();
    auto [ox, w] = x.solve(f.origin.x, f.size.width);
    auto [oy, h] = y.solve(f.origin.y, f.size.height);
    return Rect::make(ox, oy, w, h);
}

} // namespace

void solveSubviewLayout(View& superview) {
    // Two rounds, so that a view constrained to a sibling placed later in the
    // list sees that sibling's new frame.
    auto subs = superview.subviews();
    bool anyConstrained = false;
    for (int round = 0; round < 2; ++round) {
        for (const auto& sub : subs) {
            if (sub->translatesAutoresizingMaskIntoConstraints() || sub->constraints().empty()) continue;
            anyConstrained = true;
            Rect f = solveOne(*sub, superview);
            // A new size also marks the subview for layout, and View::layoutIfNeeded reaches it
            // after its parent.
            if (f != sub->frame()) sub->setFrame(f);
        }
        if (!anyConstrained) break;
    }
}

} // namespace platform::ui

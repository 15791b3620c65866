/*
 * Keeps a tree of rectangles with their appearance, constraints and gesture recognisers, and
 * notifies the model observers of changes. A parent owns its subviews and they point back weakly,
 * so a view has to be held by a shared_ptr for the tree links to work. Frame and alpha setters
 * apply their value at once and, inside an animation block, also note start and end values in the
 * Animator's open record. Layout is lazy: a change marks a view and asks the window for a pass,
 * and layoutIfNeeded later works from parent to child, by default through the constraint solver.
 */
#include "platform/ui/View.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/GestureRecognizer.hpp"
#include "platform/ui/LayoutSolver.hpp"
#include "platform/ui/Window.hpp"

#include <algorithm>
#include <atomic>

namespace platform::ui {
namespace {

// The atomic increment gives each caller its own id, even across threads; the first is 1.
std::uint64_t nextViewId() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// Inside an animation block a property change joins the open record; a second
// change of the same property keeps the first starting value.
AnimatedChange* openChange(View& view, AnimatedChange::Property property) {
    auto* record = Animator::shared().openRecord();
    if (!record) return nullptr;
    for (auto& change : record->changes)
        if (change.property == property && change.view.lock().get() == &view) return &change;
    AnimatedChange change{view.weak_from_this(), property, {}, {}, 0, 0};
    // The current values become the starting ones, so a setter must call this before it writes its
    // field.
    change.fromFrame = change.toFrame = view.frame();
    change.fromAlpha = change.toAlpha = view.alpha();
    record->changes.push_back(change);
    // Points into the vector, so it is good only until the next change is added; callers use it
    // straight away.
    return &record->changes.back();
}

} // namespace

std::shared_ptr<View> View::create(Rect frame) { return std::make_shared<View>(frame); }

View::View(Rect frame) : id_(nextViewId()), frame_(frame) {}

View::~View() = default;

void View::setFrame(Rect frame) {
    if (frame == frame_) return;
    if (auto* change = openChange(*this, AnimatedChange::Property::Frame)) change->toFrame = frame;
    Size old = frame_.size;
    frame_ = frame;
    if (old != frame.size) {
        // Autoresizing happens with the size change, as the toolkit does it.
        double dw = frame.size.width - old.width;
        double dh = frame.size.height - old.height;
        for (const auto& sub : subviews_) {
            // Subviews with translation off are placed by the solver instead.
            if (!sub->translates_ || sub->autoresizing_ == AutoresizingNone) continue;
            Rect f = sub->frame_;
            // A parent growing from 100 to 150 wide takes an 80 wide subview to 130; its origin
            // stays.
            if (sub->autoresizing_ & AutoresizingFlexibleWidth) f.size.width += dw;
            if (sub->autoresizing_ & AutoresizingFlexibleHeight) f.size.height += dh;
            // Going through setFrame carries the resize down to deeper levels and into any open
            // animation.
            sub->setFrame(f);
        }
        setNeedsLayout();
    }
    recordChange();
}

void View::setCenter(Point center) {
    // Centre (50, 50) with size 20 by 10 gives origin (40, 45).
    setFrame(Rect{{center.x - frame_.size.width / 2, center.y - frame_.size.height / 2}, frame_.size});
}

void View::setAlpha(double alpha) {
    // Clamped before the comparison, so 1.5 on an opaque view counts as no change.
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alpha_) return;
    if (auto* change = openChange(*this, AnimatedChange::Property::Alpha)) change->toAlpha = alpha;
    alpha_ = alpha;
    recordChange();
}

void View::setHidden(bool hidden) {
    if (hidden == hidden_) return;
    hidden_ = hidden;
    recordChange();
}

void View::setBackgroundColor(std::optional<Color> color) {
    background_ = color;
    recordChange();
}

void View::layerDidChange() { recordChange(); }

void View::addSubview(const std::shared_ptr<View>& view) { insertSubviewAtIndex(view, subviews_.size()); }

void View::insertSubviewAtIndex(const std::shared_ptr<View>& view, std::size_t index) {
    if (!view) return;
    // A cycle would make views own each other and leave walks up the superviews without an end.
    if (view.get() == this || isDescendantOfView(*view)) {
        log::system("View: refused to add a view to itself or to one of its own subviews");
        return;
    }
    // `view` may refer to the very list element erased below, so a copy keeps both the pointer and
    // the view alive.
    auto keep = view;
    if (view->superview().get() == this) {
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        auto old = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // The index counts places before the removal. Moving A to 2 in [A, B, C] leaves [B, C], so
        // it goes in at 1 and gives [B, A, C].
        if (old < index) --index;
    } else {
        view->removeFromSuperview();
    }
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->superview_ = weak_from_this();
    // The parent's solver places such a view, so it is the parent that needs layout.
    if (!keep->translates_) setNeedsLayout();
    // A view marked while it was outside a window had nobody to schedule a pass, so the request is
    // made now.
    if (keep->needsLayout_)
        if (auto w = window()) w->scheduleLayoutPass();
    recordChange();
}

void View::removeFromSuperview() {
    auto parent = superview();
    if (!parent) return;
    auto self = weak_from_this().lock();  // the parent may hold the last reference
    auto& list = parent->subviews_;
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& v) { return v.get() == this; }), list.end());
    superview_.reset();
    parent->recordChange();
}

// Walks up the superviews; a view counts as its own descendant.
bool View::isDescendantOfView(const View& other) const {
    for (const View* v = this; v;) {
        if (v == &other) return true;
        auto parent = v->superview_.lock();
        v = parent.get();
    }
    return false;
}

std::shared_ptr<Window> View::window() const {
    auto parent = superview();
    return parent ? parent->window() : nullptr;
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool value) {
    if (value == translates_) return;
    translates_ = value;
    // The superview is marked, not this view, because frames are solved by the superview.
    if (auto parent = superview()) parent->setNeedsLayout();
}

EdgeInsets View::safeAreaInsets() const {
    auto w = window();
    if (!w) return {};
    EdgeInsets device = w->safeAreaInsets();
    Rect wb = w->bounds();
    Rect f = frameInWindow();
    // Each inset is the overlap with the unsafe strip, from zero up to the view's own extent. With
    // a device top of 44, a view at y 20 gets 24 and one at y 60 gets 0. In an 800 high window
    // with a bottom of 34, the strip starts at 766, so a view ending at 780 gets 14.
    auto clampTo = [](double v, double hi) { return std::clamp(v, 0.0, std::max(0.0, hi)); };
    EdgeInsets e;
    e.top = clampTo(device.top - f.minY(), f.height());
    e.left = clampTo(device.left - f.minX(), f.width());
    e.bottom = clampTo(f.maxY() - (wb.height() - device.bottom), f.height());
    e.right = clampTo(f.maxX() - (wb.width() - device.right), f.width());
    return e;
}

Rect View::safeAreaFrame() const {
    EdgeInsets e = safeAreaInsets();
    return Rect::make(e.left, e.top, std::max(0.0, frame_.size.width - e.left - e.right),
                      std::max(0.0, frame_.size.height - e.top - e.bottom));
}

LayoutXAxisAnchor View::leadingAnchor() { return {weak_from_this(), LayoutAttribute::Leading, false}; }
LayoutXAxisAnchor View::trailingAnchor() { return {weak_from_this(), LayoutAttribute::Trailing, false}; }
LayoutXAxisAnchor View::leftAnchor() { return {weak_from_this(), LayoutAttribute::Left, false}; }
LayoutXAxisAnchor View::rightAnchor() { return {weak_from_this(), LayoutAttribute::Right, false}; }
LayoutYAxisAnchor View::topAnchor() { return {weak_from_this(), LayoutAttribute::Top, false}; }
LayoutYAxisAnchor View::bottomAnchor() { return {weak_from_this(), LayoutAttribute::Bottom, false}; }
LayoutXAxisAnchor View::centerXAnchor() { return {weak_from_this(), LayoutAttribute::CenterX, false}; }
LayoutYAxisAnchor View::centerYAnchor() { return {weak_from_this(), LayoutAttribute::CenterY, false}; }
LayoutDimension View::widthAnchor() { return {weak_from_this(), LayoutAttribute::Width, false}; }
LayoutDimension View::heightAnchor() { return {weak_from_this(), LayoutAttribute::Height, false}; }

// These pass true where the view's own anchors pass false, which steers the solver to
// safeAreaFrame() instead of bounds().
LayoutXAxisAnchor View::SafeAreaLayoutGuide::leadingAnchor() const { return {owner, LayoutAttribute::Leading, true}; }
LayoutXAxisAnchor View::SafeAreaLayoutGuide::trailingAnchor() const { return {owner, LayoutAttribute::Trailing, true}; }
LayoutXAxisAnchor View::SafeAreaLayoutGuide::leftAnchor() const { return {owner, LayoutAttribute::Left, true}; }
LayoutXAxisAnchor View::SafeAreaLayoutGuide::rightAnchor() const { return {owner, LayoutAttribute::Right, true}; }
LayoutYAxisAnchor View::SafeAreaLayoutGuide::topAnchor() const { return {owner, LayoutAttribute::Top, true}; }
LayoutYAxisAnchor View::SafeAreaLayoutGuide::bottomAnchor() const { return {owner, LayoutAttribute::Bottom, true}; }
LayoutXAxisAnchor View::SafeAreaLayoutGuide::centerXAnchor() const { return {owner, LayoutAttribute::CenterX, true}; }
LayoutYAxisAnchor View::SafeAreaLayoutGuide::centerYAnchor() const { return {owner, LayoutAttribute::CenterY, true}; }
LayoutDimension View::SafeAreaLayoutGuide::widthAnchor() const { return {owner, LayoutAttribute::Width, true}; }
LayoutDimension View::SafeAreaLayoutGuide::heightAnchor() const { return {owner, LayoutAttribute::Height, true}; }

void View::setNeedsLayout() {
    // Set even without a window, so that insertion into one can still ask for the pass.
    needsLayout_ = true;
    if (auto w = window()) w->scheduleLayoutPass();
}

void View::setNeedsLayoutInSubtree() {
    setNeedsLayout();
    for (const auto& sub : subviews_) sub->setNeedsLayoutInSubtree();
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared first, so a mark made during layoutSubviews survives for another pass.
        needsLayout_ = false;
        layoutSubviews();
    }
    // Subviews are visited even if this view was not marked, since marks are not passed up to
    // ancestors. The copy allows layout code to change the list meanwhile.
    auto subs = subviews_;
    for (const auto& sub : subs) sub->layoutIfNeeded();
}

void View::layoutSubviews() { solveSubviewLayout(*this); }

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recogniser added twice would otherwise get each touch twice.
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
    recognizers_.push_back(recognizer);
    recognizer->attach(shared_from_this());
}

std::shared_ptr<View> View::hitTest(Point point) {
    // Failing here rules out the whole subtree, so the part of a subview that sticks out of its
    // parent cannot be hit.
    if (hidden_ || !interaction_ || alpha_ < 0.01 || !bounds().contains(point)) return nullptr;
    // The list runs back to front, so going in reverse lets the frontmost view win.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        const auto& sub = *it;
        Point local{point.x - sub->frame_.origin.x, point.y - sub->frame_.origin.y};
        if (auto hit = sub->hitTest(local)) return hit;
    }
    return shared_from_this();
}

Point View::convertPointToView(Point point, const View* other) const {
    // Goes by way of window coordinates: (5, 5) in a view at (30, 40) is (35, 45) there, and (25,
    // 35) in another view at (10, 10).
    Point origin = frameInWindow().origin;
    Point p{point.x + origin.x, point.y + origin.y};
    if (other) {
        Point o = other->frameInWindow().origin;
        p.x -= o.x;
        p.y -= o.y;
    }
    return p;
}

Rect View::frameInWindow() const {
    // The window is the origin of this space, so its own frame offset is left out here and in the
    // walk below.
    if (dynamic_cast<const Window*>(this)) return bounds();
    Rect r = frame_;
    for (auto p = superview(); p; p = p->superview()) {
        if (dynamic_cast<const Window*>(p.get())) break;
        r.origin.x += p->frame_.origin.x;
        r.origin.y += p->frame_.origin.y;
    }
    return r;
}

void View::animateWithDuration(double duration, const std::function<void()>& animations,
                               std::function<void(bool finished)> completion) {
    auto& animator = Animator::shared();
    if (animator.openRecord()) {
        // Nested block: its changes join the outer animation.
        if (animations) animations();
        // Posted to the main queue at once; it does not wait for the outer animation to end.
        if (completion) dispatch::MainQueue::shared().async([c = std::move(completion)] { c(true); });
        return;
    }
    // Setters find the record through openRecord() only between open and close, so the block has
    // to run in between.
    animator.open(duration);
    if (animations) animations();
    AnimationRecord record = animator.close();
    animator.schedule(record, [completion = std::move(completion)] {
        if (completion) completion(true);
    });
}

void View::recordChange() { ModelObserver::notifyChanged(); }

} // namespace platform::ui

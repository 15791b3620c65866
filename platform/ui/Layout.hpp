/*
 * Describes linear relations between view attributes. Typed anchors create LayoutConstraint
 * objects, which start inactive and take effect on a view's list only through setActive. The
 * anchor types differ in what they may be paired with, while the constraint stores them as plain
 * LayoutAnchor values.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {

class View;

enum class LayoutAttribute { Left, Right, Top, Bottom, Leading, Trailing, Width, Height, CenterX, CenterY };

class LayoutConstraint;

// An anchor names one attribute of a view, or of a view's safe-area layout
// guide. Anchors are small values; constraints keep the view weakly.
class LayoutAnchor {
public:
    LayoutAnchor(std::weak_ptr<View> view, LayoutAttribute attribute, bool safeAreaGuide)
        : view_(std::move(view)), attribute_(attribute), guide_(safeAreaGuide) {}
    // Null once the view has gone, so callers must check it.
    std::shared_ptr<View> view() const { return view_.lock(); }
    LayoutAttribute attribute() const { return attribute_; }
    bool isSafeAreaGuide() const { return guide_; }

protected:
    // Weak because a view's list holds its active constraints strongly; an owning pointer here
    // would make a cycle.
    std::weak_ptr<View> view_;
    LayoutAttribute attribute_;
    bool guide_;
};

// Takes only another horizontal anchor, so pairing it with a vertical one or a dimension does not
// compile.
class LayoutXAxisAnchor : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    std::shared_ptr<LayoutConstraint> constraintEqualToAnchor(const LayoutXAxisAnchor& other, double constant = 0) const;
};

class LayoutYAxisAnchor : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    std::shared_ptr<LayoutConstraint> constraintEqualToAnchor(const LayoutYAxisAnchor& other, double constant = 0) const;
};

// Only sizes accept a multiplier or a bare constant; the position anchors pass 1 as their
// multiplier.
class LayoutDimension : public LayoutAnchor {
public:
    using LayoutAnchor::LayoutAnchor;
    std::shared_ptr<LayoutConstraint> constraintEqualToAnchor(const LayoutDimension& other, double multiplier = 1,
                                                              double constant = 0) const;
    std::shared_ptr<LayoutConstraint> constraintEqualToConstant(double constant) const;
};

// first = multiplier * second + constant (second absent: first = constant).
class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
public:
    // Constructing a constraint attaches it to nothing; the view learns of it on activation.
    LayoutConstraint(LayoutAnchor first, std::optional<LayoutAnchor> second, double multiplier, double constant)
        : first_(std::move(first)), second_(std::move(second)), multiplier_(multiplier), constant_(constant) {}

    const LayoutAnchor& firstAnchor() const { return first_; }
    const std::optional<LayoutAnchor>& secondAnchor() const { return second_; }
    double multiplier() const { return multiplier_; }
    double constant() const { return constant_; }

    bool isActive() const { return active_; }
    // Activation stores the constraint on its first view and marks that view's
    // superview as needing layout.
    void setActive(bool active);
    // Applied one by one in list order; null entries are skipped.
    static void activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
    static void deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

private:
    LayoutAnchor first_;
    // Empty for a constant size, so check it before reading the other side.
    std::optional<LayoutAnchor> second_;
    // With multiplier 0.5, constant 20 and a second width of 200, the first width is 120.
    double multiplier_;
    double constant_;
    bool active_ = false;
};

} // namespace platform::ui

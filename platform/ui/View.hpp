#pragma once

#include "platform/ui/Color.hpp"
#include "platform/ui/Geometry.hpp"
#include "platform/ui/Layout.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {

class GestureRecognizer;
class Window;

struct Layer {
    double cornerRadius = 0;
    float shadowOpacity = 0;
    double shadowRadius = 3;
    Size shadowOffset{0, -3};
    Color shadowColor = Color::black();
};

enum AutoresizingMask : unsigned {
    AutoresizingNone = 0,
    AutoresizingFlexibleWidth = 1u << 1,
    AutoresizingFlexibleHeight = 1u << 4,
};

enum class ContentMode { ScaleToFill = 0, ScaleAspectFit = 1, ScaleAspectFill = 2, Center = 4 };

// A rectangle in the view tree. Frames are in the superview's coordinates.
// Geometry set inside View::animateWithDuration is applied at once and
// recorded for the host to play.
class View : public std::enable_shared_from_this<View> {
public:
    static std::shared_ptr<View> create(Rect frame = {});
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    std::uint64_t identifier() const { return id_; }

    Rect frame() const { return frame_; }
    void setFrame(Rect frame);
    Rect bounds() const { return Rect{{0, 0}, frame_.size}; }
    Point center() const { return {frame_.midX(), frame_.midY()}; }
    void setCenter(Point center);

    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    const std::optional<Color>& backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<Color> color);
    bool isUserInteractionEnabled() const { return interaction_; }
    void setUserInteractionEnabled(bool enabled) { interaction_ = enabled; }

    Layer& layer() { return layer_; }
    const Layer& layer() const { return layer_; }
    void layerDidChange();  // call after editing layer() so hosts redraw

    // Back to front.
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    void addSubview(const std::shared_ptr<View>& view);  // moves it from any old superview; goes last
    void insertSubviewAtIndex(const std::shared_ptr<View>& view, std::size_t index);
    void removeFromSuperview();
    bool isDescendantOfView(const View& other) const;
    virtual std::shared_ptr<Window> window() const;

    bool translatesAutoresizingMaskIntoConstraints() const { return translates_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool value);
    unsigned autoresizingMask() const { return autoresizing_; }
    void setAutoresizingMask(unsigned mask) { autoresizing_ = mask; }

    // The window's safe-area insets, less the part of them this view does not
    // overlap; zero outside a window.
    virtual EdgeInsets safeAreaInsets() const;
    Rect safeAreaFrame() const;  // bounds inset by safeAreaInsets()

    LayoutXAxisAnchor leadingAnchor();
    LayoutXAxisAnchor trailingAnchor();
    LayoutXAxisAnchor leftAnchor();
    LayoutXAxisAnchor rightAnchor();
    LayoutYAxisAnchor topAnchor();
    LayoutYAxisAnchor bottomAnchor();
    LayoutXAxisAnchor centerXAnchor();
    LayoutYAxisAnchor centerYAnchor();
    LayoutDimension widthAnchor();
    LayoutDimension heightAnchor();

    // The safe-area guide: anchors of the same attributes over safeAreaFrame().
    struct SafeAreaLayoutGuide {
        std::weak_ptr<View> owner;
        LayoutXAxisAnchor leadingAnchor() const;
        LayoutXAxisAnchor trailingAnchor() const;
        LayoutXAxisAnchor leftAnchor() const;
        LayoutXAxisAnchor rightAnchor() const;
        LayoutYAxisAnchor topAnchor() const;
        LayoutYAxisAnchor bottomAnchor() const;
        LayoutXAxisAnchor centerXAnchor() const;
        LayoutYAxisAnchor centerYAnchor() const;
        LayoutDimension widthAnchor() const;
        LayoutDimension heightAnchor() const;
    };
    SafeAreaLayoutGuide safeAreaLayoutGuide() { return SafeAreaLayoutGuide{weak_from_this()}; }

    // Constraints whose first item is this view.
    const std::vector<std::shared_ptr<LayoutConstraint>>& constraints() const { return constraints_; }

    // Layout: only views marked as needing layout are laid out again; setting a
    // frame or centre directly marks nothing, so a moved view stays put until
    // something (constraint activation, a bounds change, rotation) marks it.
    void setNeedsLayout();
    void setNeedsLayoutInSubtree();  // this view and every descendant (safe area or bounds changed)
    bool needsLayout() const { return needsLayout_; }
    // Lays out this view's subtree where marked: each subview whose
    // autoresizing translation is off gets the frame its active constraints give.
    void layoutIfNeeded();
    virtual void layoutSubviews();

    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // Deepest visible, interactive view containing the point (in this view's
    // coordinates), or null.
    std::shared_ptr<View> hitTest(Point point);
    Point convertPointToView(Point point, const View* other) const;  // other null: window coordinates
    Rect frameInWindow() const;

    // Applies the block's changes at once and records them as one animation.
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion = {});

    // Kind name for hosts ("view", "button", "webview", "window", ...).
    virtual const char* kindName() const { return "view"; }

protected:
    void recordChange();  // tells the model observers something changed

private:
    friend class LayoutConstraint;
    std::uint64_t id_;
    Rect frame_;
    double alpha_ = 1;
    bool hidden_ = false;
    bool interaction_ = true;
    std::optional<Color> background_;
    Layer layer_;
    std::vector<std::shared_ptr<View>> subviews_;
    std::weak_ptr<View> superview_;
    bool translates_ = true;
    unsigned autoresizing_ = AutoresizingNone;
    bool needsLayout_ = false;
    std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
};

} // namespace platform::ui

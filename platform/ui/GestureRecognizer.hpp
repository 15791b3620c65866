#pragma once

#include "platform/ui/Geometry.hpp"

#include <functional>
#include <memory>

namespace platform::ui {

class View;

enum class GestureRecognizerState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    virtual ~GestureRecognizer() = default;
    std::shared_ptr<View> view() const { return view_.lock(); }
    GestureRecognizerState state() const { return state_; }
    bool cancelsTouchesInView() const { return cancelsTouches_; }
    void setCancelsTouchesInView(bool value) { cancelsTouches_ = value; }

    // Touch input in window coordinates, fed by TouchInput.
    virtual void touchBegan(Point location) = 0;
    virtual void touchMoved(Point location) = 0;
    virtual void touchEnded(Point location) = 0;
    virtual void touchCancelled() = 0;

protected:
    friend class View;
    void attach(const std::shared_ptr<View>& view) { view_ = view; }
    void setState(GestureRecognizerState state) { state_ = state; }

    std::weak_ptr<View> view_;
    GestureRecognizerState state_ = GestureRecognizerState::Possible;
    bool cancelsTouches_ = true;
};

// A drag. It begins once the touch has moved 10 points from where it went
// down; from then on each move is a change, and the end of the touch ends it.
// A touch that never moved far enough fails, and the action is not called.
class PanGestureRecognizer : public GestureRecognizer {
public:
    using Action = std::function<void(PanGestureRecognizer&)>;

    // The target is held weakly.
    template <class T>
    static std::shared_ptr<PanGestureRecognizer> withTarget(const std::shared_ptr<T>& target,
                                                            void (T::*action)(PanGestureRecognizer&)) {
        std::weak_ptr<T> weak = target;
        return std::make_shared<PanGestureRecognizer>([weak, action](PanGestureRecognizer& recognizer) {
            if (auto strong = weak.lock()) ((*strong).*action)(recognizer);
        });
    }
    explicit PanGestureRecognizer(Action action) : action_(std::move(action)) {}

    // Translation since the gesture began (or since the last setTranslation),
    // expressed in the given view's coordinates (no transforms: the same values).
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);

    void touchBegan(Point location) override;
    void touchMoved(Point location) override;
    void touchEnded(Point location) override;
    void touchCancelled() override;

    // Tests drive states directly too: sets the state and translation, then calls the action.
    void simulate(GestureRecognizerState state, Point translation);

    static constexpr double kHysteresis = 10;

private:
    void fire(GestureRecognizerState state);
    Action action_;
    Point start_;
    Point last_;
    Point translationBase_;  // location at the last setTranslation
    Point translationOffset_;
    bool tracking_ = false;
};

} // namespace platform::ui

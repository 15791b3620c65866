#pragma once

#include "platform/ui/View.hpp"

namespace platform::ui {

class ViewController;

// The app's window. The root controller's view fills it; presented
// controllers' views are added above it in presentation order.
//
// Like the toolkit's run loop, a window lays out what is marked as needing
// layout on the next main-queue turn; layoutIfNeeded() does it at once.
class Window : public View {
public:
    static std::shared_ptr<Window> create(Rect frame);
    using View::View;

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    void setRootViewController(const std::shared_ptr<ViewController>& controller);
    void makeKeyAndVisible();  // loads the root view if needed
    bool isKeyWindow() const;
    bool isVisible() const { return visible_; }

    std::shared_ptr<Window> window() const override;
    EdgeInsets safeAreaInsets() const override;  // the device's
    const char* kindName() const override { return "window"; }

    // Queues one layout pass of this window on the main queue (coalesced).
    void scheduleLayoutPass();

private:
    void installRootView();
    std::shared_ptr<ViewController> root_;
    bool visible_ = false;
    bool layoutScheduled_ = false;
};

} // namespace platform::ui

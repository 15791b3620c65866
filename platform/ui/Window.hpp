#pragma once

#include "platform/ui/View.hpp"

namespace platform::ui {

class ViewController;

// The app's window. The root controller's view fills it; presented
// controllers' views are added above it in presentation order.
class Window : public View {
public:
    static std::shared_ptr<Window> create(Rect frame);
    using View::View;

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    void setRootViewController(const std::shared_ptr<ViewController>& controller);
    void makeKeyAndVisible();  // loads the root view if needed
    bool isKeyWindow() const;

    std::shared_ptr<Window> window() const override;
    EdgeInsets safeAreaInsets() const override;  // the device's
    const char* kindName() const override { return "window"; }

private:
    std::shared_ptr<ViewController> root_;
};

} // namespace platform::ui

/*
 * Keeps one root view at the bottom of the window and turns layout requests into single passes on
 * the main queue. A root set before the window is visible is only stored; makeKeyAndVisible loads
 * and installs it, and a later change of root installs at once.
 */
#include "platform/ui/Window.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Device.hpp"
#include "platform/ui/ViewController.hpp"

namespace platform::ui {

std::shared_ptr<Window> Window::create(Rect frame) { return std::make_shared<Window>(frame); }

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller) {
    if (controller == root_) return;
    // isViewLoaded comes first because view() would load a view only to remove it.
    if (root_ && root_->isViewLoaded() && root_->view()->superview().get() == this) root_->view()->removeFromSuperview();
    root_ = controller;
    if (visible_) installRootView();
}

void Window::installRootView() {
    if (!root_) return;
    const auto& view = root_->view();
    view->setFrame(bounds());
    // Index 0 puts the new root's view beneath presented views already in the window.
    if (view->superview().get() != this) insertSubviewAtIndex(view, 0);
    view->setNeedsLayoutInSubtree();
    layoutIfNeeded();
}

void Window::makeKeyAndVisible() {
    visible_ = true;
    if (auto self = window()) Application::shared().setKeyWindow(self);
    installRootView();
    ModelObserver::notifyChanged();
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

std::shared_ptr<Window> Window::window() const {
    return std::static_pointer_cast<Window>(std::const_pointer_cast<View>(weak_from_this().lock()));
}

EdgeInsets Window::safeAreaInsets() const { return Device::safeAreaInsets(); }

void Window::scheduleLayoutPass() {
    if (layoutScheduled_) return;
    auto self = window();
    if (!self) return;
    // Ten requests before the pass runs queue one task; the weak pointer lets the window go
    // meanwhile.
    layoutScheduled_ = true;
    std::weak_ptr<Window> weak = self;
    // Queued behind the tasks already waiting, like the toolkit's layout at
    // the end of a run-loop turn: a transition's finish stays the next task.
    dispatch::MainQueue::shared().asyncAfter(std::chrono::nanoseconds(0), [weak] {
        if (auto w = weak.lock()) {
            // Cleared before the layout, so a request made during it queues another pass.
            w->layoutScheduled_ = false;
            w->layoutIfNeeded();
        }
    });
}

} // namespace platform::ui

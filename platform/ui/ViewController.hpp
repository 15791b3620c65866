#pragma once

#include "platform/ui/Device.hpp"
#include "platform/ui/View.hpp"

#include <functional>
#include <memory>

namespace platform::ui {

enum class ModalPresentationStyle { FullScreen = 0, PageSheet = 1, FormSheet = 2, OverFullScreen = 5, Automatic = -2 };

// A screen. Its view loads lazily (loadView, then viewDidLoad once).
//
// Presentation: the presenting controller holds the presented one strongly,
// the presented one its presenter weakly. present/dismiss are requests; the
// transition finishes later (on the main queue, or when a host has played
// it), and only then are completions called. Rules the model keeps:
// - dismiss on a controller that presents another dismisses everything above
//   it; dismiss on a presented controller that presents nothing (or that
//   presents an alert) dismisses itself together with whatever it presents;
// - a dismissal requested while this controller's presentation is still under
//   way runs once the presentation has finished;
// - a dismissal requested while the same dismissal is under way joins it: its
//   completion runs when that one finishes; no second transition.
// - presenting from a controller that already presents something is refused
//   with one system-log line; the completion is not called.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    ViewController();
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    const std::shared_ptr<View>& view();
    bool isViewLoaded() const { return view_ != nullptr; }
    virtual void loadView();      // default: a plain view with the screen's bounds
    virtual void viewDidLoad() {}

    virtual InterfaceOrientationMask supportedInterfaceOrientations() const { return OrientationMask::AllButUpsideDown; }

    ModalPresentationStyle modalPresentationStyle() const { return style_; }
    void setModalPresentationStyle(ModalPresentationStyle style) { style_ = style; }

    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion);
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion);

    std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
    std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }

    // The top of the presentation chain starting here.
    std::shared_ptr<ViewController> topMostController();

protected:
    void setView(std::shared_ptr<View> view);

private:
    struct Impl;
    friend struct Impl;
    std::shared_ptr<View> view_;
    ModalPresentationStyle style_ = ModalPresentationStyle::Automatic;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
    std::vector<std::function<void()>> pendingAfterPresent_;
    std::vector<std::function<void()>> dismissCompletions_;
};

} // namespace platform::ui

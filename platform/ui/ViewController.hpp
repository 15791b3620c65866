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
// transition is recorded with the Animator and finishes later (by default on
// the next main-queue turn, also when not animated; or when a host has played
// it), and only then are completions called. Rules the model keeps:
// - presenting loads the presented view at once, sizes it to the window's
//   bounds (every style: sheets are not modelled) and adds it to the window
//   above everything; the presenter's view stays in the window;
// - dismiss on a controller that presents another (not an alert) dismisses
//   everything above it; dismiss on a presented controller that presents
//   nothing, or that presents an alert, dismisses itself together with
//   whatever it presents; dismiss on a root that presents an alert dismisses
//   the alert; dismiss with nothing to dismiss calls its completion on the
//   next main-queue turn;
// - a dismissal requested while a presentation in the chain it would dismiss
//   is still under way runs once that presentation has finished (after the
//   presentation's completion);
// - a dismissal requested while the same dismissal is under way joins it: its
//   completion runs when that one finishes; no second transition. Completions
//   of a controller swallowed by a wider dismissal run when that one finishes;
// - when a dismissal finishes: the dismissed views leave the window, the
//   presented/presenting links are cleared, then completions run in the
//   order they were asked for;
// - presenting from a controller that already presents something is refused
//   with one system-log line and the completion is not called, unless that
//   one is being dismissed: then the presentation starts once the dismissal
//   has finished. Presenting a controller that is already presented is
//   refused the same way.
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

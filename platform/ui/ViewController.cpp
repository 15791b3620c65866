/*
 * Presents controllers on top of one another and dismisses them, with the Animator ending each
 * transition. presented_ and the weak presenting_ link them into a chain that the Impl helpers
 * walk. Presenting links the pair and puts the view in the window at once, while dismissing only
 * marks the chain and unlinks it when the transition finishes. A dismissal that meets a running
 * presentation waits on that controller until it ends.
 */
#include "platform/ui/ViewController.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/Animation.hpp"
#include "platform/ui/Application.hpp"
#include "platform/ui/Screen.hpp"
#include "platform/ui/Window.hpp"

namespace platform::ui {
namespace {

constexpr double kTransitionDuration = 0.3;

bool isAlert(const std::shared_ptr<ViewController>& c) { return dynamic_cast<AlertController*>(c.get()) != nullptr; }

// Hands a present or dismiss transition to the animator, which finishes it.
void scheduleTransition(AnimationRecord::Kind kind, const std::shared_ptr<ViewController>& controller, bool animated,
                        Animator::Finish finish) {
    AnimationRecord record;
    record.kind = kind;
    record.id = Animator::shared().nextId();
    // Unanimated transitions take the same path with zero duration, so their completions also come
    // through the finish callback.
    record.duration = animated ? kTransitionDuration : 0;
    record.animated = animated;
    record.controller = controller;
    Animator::shared().schedule(record, std::move(finish));
}

} // namespace

struct ViewController::Impl {
    using Ptr = std::shared_ptr<ViewController>;

    // Lists `top` and what is presented above it, in that order. The strong references keep the
    // controllers alive while finishDismiss unlinks them.
    static std::vector<Ptr> chainFrom(const Ptr& top) {
        std::vector<Ptr> chain;
        for (auto c = top; c; c = c->presented_) chain.push_back(c);
        return chain;
    }

    // Tries this controller, then its presenters, and reads view_ directly so that the search
    // loads no view. The key window is the fallback.
    static std::shared_ptr<Window> windowFor(const Ptr& c) {
        for (auto v = c; v; v = v->presenting_.lock())
            if (v->view_)
                if (auto w = v->view_->window()) return w;
        return Application::shared().keyWindow();
    }

    static void finishPresent(const Ptr& controller, const std::function<void()>& completion) {
        // Must be cleared before the pending tasks run, or a waiting dismissal would queue itself
        // again.
        controller->beingPresented_ = false;
        ModelObserver::notifyChanged();
        if (completion) completion();
        // Moved to a local list, so a task that queues another does not change the one being
        // walked.
        auto pending = std::move(controller->pendingAfterPresent_);
        controller->pendingAfterPresent_.clear();
        for (auto& task : pending) task();
    }

    static void requestDismiss(const Ptr& self, bool animated, std::function<void()> completion) {
        // `base` is the controller whose presented chain goes away. If A presents B and B shows an
        // alert, dismissing B picks A, so B and the alert both go. A controller with only an alert
        // and no presenter dismisses the alert.
        Ptr base;
        if (self->presented_ && !isAlert(self->presented_)) base = self;
        else if (auto presenter = self->presenting_.lock()) base = presenter;
        else if (self->presented_) base = self;
        if (!base) {
            if (completion) dispatch::MainQueue::shared().async(std::move(completion));
            return;
        }
        Ptr top = base->presented_;
        // Already on its way out: the completion joins that dismissal and no second transition
        // starts.
        if (top->beingDismissed_) {
            if (completion) top->dismissCompletions_.push_back(std::move(completion));
            return;
        }
        auto chain = chainFrom(top);
        for (const auto& c : chain) {
            if (c->beingPresented_) {
                // The whole request is repeated later, so base and chain are worked out afresh
                // from the state at that time.
                c->pendingAfterPresent_.push_back([self, animated, completion = std::move(completion)]() mutable {
                    requestDismiss(self, animated, std::move(completion));
                });
                return;
            }
        }
        // The whole chain is marked, so a request aimed at a controller in the middle also sees
        // the dismissal.
        for (const auto& c : chain) c->beingDismissed_ = true;
        if (completion) top->dismissCompletions_.push_back(std::move(completion));

        scheduleTransition(AnimationRecord::Kind::Dismiss, top, animated, [base, top] { finishDismiss(base, top); });
    }

    static void finishDismiss(const Ptr& base, const Ptr& top) {
        auto chain = chainFrom(top);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const auto& view = (*it)->view_;
            // Only views sitting directly in a window are taken out; one placed inside another
            // view stays there.
            if (view && dynamic_cast<Window*>(view->superview().get())) view->removeFromSuperview();
        }
        if (base->presented_ == top) base->presented_.reset();
        // Completions are collected and run last, once the links and flags are cleared, because
        // one may be a queued presentation that needs presented_ to be empty.
        std::vector<std::function<void()>> completions;
        for (const auto& c : chain) {
            for (auto& f : c->dismissCompletions_) completions.push_back(std::move(f));
            c->dismissCompletions_.clear();
            c->presenting_.reset();
            c->presented_.reset();
            c->beingDismissed_ = false;
        }
        Device::followSupportedOrientations();
        ModelObserver::notifyChanged();
        for (auto& f : completions) f();
    }
};

ViewController::ViewController() = default;
ViewController::~ViewController() = default;

const std::shared_ptr<View>& ViewController::view() {
    if (!view_) {
        loadView();
        if (!view_) setView(View::create(Screen::main().bounds()));
        // Runs with view_ already set, so calling view() from viewDidLoad does not load again.
        viewDidLoad();
    }
    return view_;
}

void ViewController::loadView() { setView(View::create(Screen::main().bounds())); }

void ViewController::setView(std::shared_ptr<View> view) { view_ = std::move(view); }

void ViewController::presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                                           std::function<void()> completion) {
    auto self = shared_from_this();
    if (!controller || controller == self) {
        log::system("ViewController: nothing to present");
        return;
    }
    if (presented_) {
        if (presented_->beingDismissed_) {
            std::weak_ptr<ViewController> weak = self;
            // Waits for the old controller to leave, then tries again. The weak reference means
            // the queued request does not keep this controller alive.
            presented_->dismissCompletions_.push_back([weak, controller, animated, completion = std::move(completion)] {
                if (auto strong = weak.lock()) strong->presentViewController(controller, animated, completion);
            });
            return;
        }
        log::system("ViewController: refused to present a controller while already presenting another");
        return;
    }
    if (controller->presentingViewController()) {
        log::system("ViewController: refused to present a controller that is already presented");
        return;
    }
    // Linked before view() is called, so viewDidLoad can already see its presenter.
    presented_ = controller;
    controller->presenting_ = self;
    controller->beingPresented_ = true;
    const auto& presentedView = controller->view();
    // Without a window the view is not placed, but the transition is still scheduled and
    // completes.
    if (auto window = Impl::windowFor(self)) {
        presentedView->setFrame(window->bounds());
        window->addSubview(presentedView);
        // The safe area depends on the place in the window, so every descendant is marked and laid
        // out before the transition is scheduled.
        presentedView->setNeedsLayoutInSubtree();
        presentedView->layoutIfNeeded();
    }
    Device::followSupportedOrientations();
    ModelObserver::notifyChanged();

    scheduleTransition(AnimationRecord::Kind::Present, controller, animated,
                       [controller, completion = std::move(completion)] { Impl::finishPresent(controller, completion); });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion) {
    Impl::requestDismiss(shared_from_this(), animated, std::move(completion));
}

std::shared_ptr<ViewController> ViewController::topMostController() {
    auto c = shared_from_this();
    while (c->presented_) c = c->presented_;
    return c;
}

} // namespace platform::ui

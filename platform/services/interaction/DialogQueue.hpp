#pragma once

#include "platform/ui/AlertController.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

namespace platform::services {

// The app's dialog cards (Dialogs, Share), one on screen at a time: the
// others wait in order, at most kMaxWaiting of them, so a page that asks
// thousands of times cannot bury the user in cards or grow a queue without
// end. Main thread only.
class DialogQueue {
public:
    static constexpr std::size_t kMaxWaiting = 8;
    static constexpr const char* kTooMany =
        "Too many dialogs: one is shown and 8 are waiting already; this one was not shown.";
    using Show = std::function<void(const std::shared_ptr<ui::AlertController>&)>;

    // The one the app's services share.
    static DialogQueue& shared();

    // Shows `card` (through `show`) now when none is up, else keeps it for
    // later; false (and nothing kept) when kMaxWaiting cards wait already.
    bool add(std::shared_ptr<ui::AlertController> card, Show show);
    // The card on screen was answered: the next one waiting is shown.
    void next();

    std::size_t waiting() const { return waiting_.size(); }

private:
    // Weak: a card dismissed unanswered (its presenter went) frees the place.
    std::weak_ptr<ui::AlertController> shown_;
    std::deque<std::pair<std::shared_ptr<ui::AlertController>, Show>> waiting_;
};

} // namespace platform::services

#pragma once

#include "platform/ui/AlertController.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

namespace platform::services {

// The dialog cards of one plug-in, one on screen at a time: the others wait
// in order, at most kMaxWaiting of them, so a page that asks thousands of
// times cannot bury the user in cards or grow a queue without end.
class DialogQueue {
public:
    static constexpr std::size_t kMaxWaiting = 8;
    using Show = std::function<void(const std::shared_ptr<ui::AlertController>&)>;

    // Shows `card` now when none is up, else keeps it for later; false (and
    // nothing kept) when kMaxWaiting cards wait already.
    bool add(std::shared_ptr<ui::AlertController> card, const Show& show);
    // The card on screen was answered: the next one waiting is shown.
    void next(const Show& show);

    std::size_t waiting() const { return waiting_.size(); }

private:
    // Weak: a card dismissed unanswered (its presenter went) frees the place.
    std::weak_ptr<ui::AlertController> shown_;
    std::deque<std::shared_ptr<ui::AlertController>> waiting_;
};

} // namespace platform::services

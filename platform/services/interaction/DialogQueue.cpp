/*
 * Keeps one card on screen and the rest in order, each with the function that will show it.
 * `shown_` marks the place as taken until next() clears it or the card is destroyed.
 */
#include "platform/services/interaction/DialogQueue.hpp"

namespace platform::services {

DialogQueue& DialogQueue::shared() {
    static DialogQueue queue;
    return queue;
}

bool DialogQueue::add(std::shared_ptr<ui::AlertController> card, Show show) {
    // A card that went unanswered never called next(), so those already waiting go before the new
    // one.
    if (shown_.expired() && !waiting_.empty()) next();
    if (!shown_.expired()) {
        if (waiting_.size() >= kMaxWaiting) return false;
        waiting_.emplace_back(std::move(card), std::move(show));
        return true;
    }
    shown_ = card;
    show(card);
    return true;
}

void DialogQueue::next() {
    shown_.reset();
    while (!waiting_.empty()) {
        {
            // Taken off the queue before `show` runs, so a nested call sees it consistent. The
            // block then drops this reference, leaving `shown_` set only if something else holds
            // the card.
            auto [card, show] = std::move(waiting_.front());
            waiting_.pop_front();
            shown_ = card;
            show(card);
        }
        // Shown unless its screen went meanwhile: then the one after it.
        if (!shown_.expired()) return;
    }
}

} // namespace platform::services

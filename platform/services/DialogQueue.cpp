/*
 * Shows a card at once when the place is free, else queues it.
 */
#include "platform/services/DialogQueue.hpp"

namespace platform::services {

bool DialogQueue::add(std::shared_ptr<ui::AlertController> card, const Show& show) {
    // Cards left waiting behind one that expired go up before the new one, which keeps the order.
    if (shown_.expired() && !waiting_.empty()) next(show);
    if (!shown_.expired()) {
        if (waiting_.size() >= kMaxWaiting) return false;
        waiting_.push_back(std::move(card));
        return true;
    }
    shown_ = card;
    show(card);
    return true;
}

void DialogQueue::next(const Show& show) {
    shown_.reset();
    // Goes on when nobody kept the card past show().
    while (!waiting_.empty() && shown_.expired()) {
        auto card = std::move(waiting_.front());
        waiting_.pop_front();
        shown_ = card;
        show(card);
    }
}

} // namespace platform::services

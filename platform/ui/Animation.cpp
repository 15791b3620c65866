/*
 * Collects the changes of an animation block in one open record, keeps a bounded history of
 * scheduled records, and hands each record's finish callback to the installed scheduler or the
 * main queue. Hosts learn of model changes through a single hook.
 */
#include "platform/ui/Animation.hpp"

#include "platform/dispatch/MainQueue.hpp"

namespace platform::ui {
namespace {

constexpr std::size_t kHistoryLimit = 256;

std::function<void()>& hook() {
    static std::function<void()> h;
    return h;
}

} // namespace

Animator& Animator::shared() {
    static Animator animator;
    return animator;
}

void Animator::setScheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

void Animator::schedule(const AnimationRecord& record, Finish finish) {
    // Drops the oldest record first, so the history never grows past 256.
    if (history_.size() >= kHistoryLimit) history_.erase(history_.begin());
    history_.push_back(record);
    ModelObserver::notifyChanged();
    // Schedulers can then call finish without testing it.
    if (!finish) finish = [] {};
    if (scheduler_) {
        scheduler_(record, std::move(finish));
        return;
    }
    dispatch::MainQueue::shared().async(std::move(finish));
}

void Animator::open(double duration) {
    AnimationRecord record;
    record.kind = AnimationRecord::Kind::Block;
    record.id = nextId();
    record.duration = duration;
    record.animated = duration > 0;
    open_ = std::move(record);
}

AnimationRecord Animator::close() {
    // Closing with nothing open yields a default record with id 0.
    AnimationRecord record = open_ ? std::move(*open_) : AnimationRecord{};
    open_.reset();
    return record;
}

void ModelObserver::setHook(std::function<void()> h) { hook() = std::move(h); }

void ModelObserver::notifyChanged() {
    if (hook()) hook()();
}

} // namespace platform::ui

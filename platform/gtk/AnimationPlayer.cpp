/*
 * Turns animation records into momentary values that drawing code can ask for. Each scheduled
 * record joins a list; one shared timer advances the progress of the whole list, asks for a redraw
 * and takes out what has played. The queries combine that progress with the recorded start and end
 * values and change nothing. When several running records touch the same view, the one scheduled
 * last wins.
 */
#include "platform/gtk/AnimationPlayer.hpp"

#include "platform/dispatch/MainQueue.hpp"
#include "platform/ui/AlertController.hpp"
#include "platform/ui/View.hpp"

#include <algorithm>

namespace platform::gtk {
namespace {

constexpr guint kTickMs = 16;  // a timer, not the frame clock: it also runs while the window is unmapped

double lerp(double a, double b, double t) { return a + (b - a) * t; }

} // namespace

AnimationPlayer::AnimationPlayer(std::function<void()> redraw) : redraw_(std::move(redraw)) {}

AnimationPlayer::~AnimationPlayer() {
    // The scheduler and the timer both carry a bare pointer to this player, so both must go with
    // it.
    uninstall();
    if (timer_) g_source_remove(timer_);
}

void AnimationPlayer::install() {
    ui::Animator::shared().setScheduler(
        [this](const ui::AnimationRecord& record, ui::Animator::Finish finish) { schedule(record, std::move(finish)); });
}

void AnimationPlayer::uninstall() { ui::Animator::shared().setScheduler({}); }

double AnimationPlayer::ease(double t) {
    // Beyond the ends the curve would turn back, hence the clamp. Inside them it is slow, fast,
    // slow: 0.25 gives 0.15625 and 0.5 gives 0.5.
    t = std::clamp(t, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

void AnimationPlayer::schedule(const ui::AnimationRecord& record, ui::Animator::Finish finish) {
    // Keeps zero durations out of the list, where tick divides by them. The finish still waits for
    // the queue, so it does not run inside the caller's schedule.
    if (!record.animated || record.duration <= 0) {
        dispatch::MainQueue::shared().async(std::move(finish));
        return;
    }
    Running run{record, std::move(finish), {}, false, g_get_monotonic_time(), 0};
    if (record.kind != ui::AnimationRecord::Kind::Block) {
        if (auto controller = record.controller.lock()) {
            run.alert = dynamic_cast<ui::AlertController*>(controller.get()) != nullptr;
            // Asks first, so that an animation does not load a view. Without one no view matches,
            // but the record still runs its time and finishes.
            if (controller->isViewLoaded()) run.presented = controller->view();
        }
    }
    running_.push_back(std::move(run));
    if (!timer_) timer_ = g_timeout_add(kTickMs, onTick, this);
    // The model is already at its final values; drawing now, at progress 0, puts the starting
    // state on screen without waiting for a tick.
    if (redraw_) redraw_();
}

gboolean AnimationPlayer::onTick(gpointer data) {
    auto* self = static_cast<AnimationPlayer*>(data);
    self->tick();
    // Checked after the finishes have run. One that schedules a new animation finds `timer_` still
    // set and adds no second timer, and the list it filled keeps this one going.
    if (self->running_.empty()) {
        self->timer_ = 0;
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

void AnimationPlayer::tick() {
    const gint64 now = g_get_monotonic_time();
    std::vector<ui::Animator::Finish> done;
    for (auto it = running_.begin(); it != running_.end();) {
        // The clock counts microseconds and the duration seconds: 150000 into 0.3 s gives 0.5.
        const double t = static_cast<double>(now - it->start) / (it->record.duration * 1e6);
        if (t >= 1) {
            done.push_back(std::move(it->finish));
            it = running_.erase(it);
        } else {
            it->progress = ease(t);
            ++it;
        }
    }
    if (redraw_) redraw_();
    // Finishing changes the model (views leave, completions run, new
    // animations may start), so it comes after the list is consistent.
    for (auto& finish : done)
        if (finish) finish();
}

std::optional<ui::Rect> AnimationPlayer::frame(const ui::View& view) const {
    std::optional<ui::Rect> result;
    for (const auto& run : running_) {
        for (const auto& change : run.record.changes) {
            if (change.property != ui::AnimatedChange::Property::Frame) continue;
            auto changed = change.view.lock();
            // A view that has been destroyed locks to null and matches nothing.
            if (changed.get() != &view) continue;
            const double p = run.progress;
            result = ui::Rect::make(lerp(change.fromFrame.minX(), change.toFrame.minX(), p),
                                    lerp(change.fromFrame.minY(), change.toFrame.minY(), p),
                                    lerp(change.fromFrame.width(), change.toFrame.width(), p),
                                    lerp(change.fromFrame.height(), change.toFrame.height(), p));
        }
    }
    return result;
}

std::optional<double> AnimationPlayer::alpha(const ui::View& view) const {
    std::optional<double> result;
    for (const auto& run : running_) {
        if (run.alert) {
            if (run.presented.lock().get() == &view)
                result = run.record.kind == ui::AnimationRecord::Kind::Present ? run.progress : 1 - run.progress;
            // An alert only fades as a whole; its recorded changes are not looked at.
            continue;
        }
        for (const auto& change : run.record.changes) {
            if (change.property != ui::AnimatedChange::Property::Alpha) continue;
            if (change.view.lock().get() != &view) continue;
            result = lerp(change.fromAlpha, change.toAlpha, run.progress);
        }
    }
    return result;
}

double AnimationPlayer::offsetY(const ui::View& view, double windowHeight) const {
    double offset = 0;
    for (const auto& run : running_) {
        if (run.alert || run.record.kind == ui::AnimationRecord::Kind::Block) continue;
        if (run.presented.lock().get() != &view) continue;
        // In a window 800 high at progress 0.25, a view being presented sits 600 down and one
        // being dismissed 200.
        offset = run.record.kind == ui::AnimationRecord::Kind::Present ? windowHeight * (1 - run.progress)
                                                                       : windowHeight * run.progress;
    }
    return offset;
}

} // namespace platform::gtk

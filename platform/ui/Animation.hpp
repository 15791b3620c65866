#pragma once

#include "platform/ui/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

class View;
class ViewController;

// One property change made inside an animation block.
struct AnimatedChange {
    std::weak_ptr<View> view;
    enum class Property { Frame, Alpha } property;
    Rect fromFrame, toFrame;
    double fromAlpha = 0, toAlpha = 0;
};

// What a host can play. Transitions (present, dismiss) are recorded here too.
struct AnimationRecord {
    enum class Kind { Block, Present, Dismiss } kind = Kind::Block;
    std::uint64_t id = 0;
    double duration = 0;
    bool animated = true;
    std::vector<AnimatedChange> changes;        // Block
    std::weak_ptr<ViewController> controller;   // Present / Dismiss: the presented controller
};

// Decides when recorded animations and transitions finish. The default
// finishes each on the next main-queue turn; a host that plays them installs
// its own and calls finish() when the animation has played.
class Animator {
public:
    using Finish = std::function<void()>;
    using Scheduler = std::function<void(const AnimationRecord& record, Finish finish)>;

    static Animator& shared();

    void setScheduler(Scheduler scheduler);  // empty: back to the default
    void schedule(const AnimationRecord& record, Finish finish);

    // The last records, newest last (tests read them; bounded).
    const std::vector<AnimationRecord>& history() const { return history_; }
    void clearHistory() { history_.clear(); }

    std::uint64_t nextId() { return ++lastId_; }

    // Inside View::animateWithDuration: changes go to the open record.
    AnimationRecord* openRecord() { return open_ ? &*open_ : nullptr; }
    void open(double duration);
    AnimationRecord close();

private:
    Scheduler scheduler_;
    std::vector<AnimationRecord> history_;
    std::optional<AnimationRecord> open_;
    std::uint64_t lastId_ = 0;
};

// Anything in the model changed (geometry, hierarchy, alpha, presentation):
// hosts coalesce these into one redraw.
class ModelObserver {
public:
    static void setHook(std::function<void()> hook);
    static void notifyChanged();
};

} // namespace platform::ui

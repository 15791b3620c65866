#pragma once

#include "platform/ui/Animation.hpp"

#include <glib.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::ui {
class View;
}

namespace platform::gtk {

// Plays the model's recorded animations on screen. The model already holds
// the final values; the player only says what a view should look like while
// an animation runs (a frame, an alpha, a vertical offset of a presented
// controller's view) and calls the record's finish() when it has played.
// Blocks interpolate frames and alphas; presentations slide up from the
// bottom and dismissals down (alerts fade instead); records that are not
// animated finish on the next main-queue turn.
class AnimationPlayer {
public:
    explicit AnimationPlayer(std::function<void()> redraw);
    ~AnimationPlayer();  // stops ticking; unfinished records are dropped
    AnimationPlayer(const AnimationPlayer&) = delete;
    AnimationPlayer& operator=(const AnimationPlayer&) = delete;

    // Installs this player as the Animator's scheduler (and removes it again).
    void install();
    void uninstall();
    void schedule(const ui::AnimationRecord& record, ui::Animator::Finish finish);

    std::optional<ui::Rect> frame(const ui::View& view) const;  // in the superview, like View::frame()
    std::optional<double> alpha(const ui::View& view) const;
    // Downward offset of a presented view (and so its subtree); 0 when none.
    double offsetY(const ui::View& view, double windowHeight) const;
    bool idle() const { return running_.empty(); }

    // Ease in and out over t in 0..1.
    static double ease(double t);

private:
    struct Running {
        ui::AnimationRecord record;
        ui::Animator::Finish finish;
        std::weak_ptr<ui::View> presented;  // Present / Dismiss
        bool alert = false;
        gint64 start = 0;
        double progress = 0;  // eased
    };
    static gboolean onTick(gpointer self);
    void tick();

    std::function<void()> redraw_;
    std::vector<Running> running_;
    guint timer_ = 0;
};

} // namespace platform::gtk

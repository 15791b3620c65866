/*
 * A view that maps control states to images and control events to callbacks. addTarget turns an
 * object and one of its member functions into a closure with an event mask;
 * sendActionsForControlEvents later runs the closures whose mask shares a bit with the events
 * sent.
 */
#pragma once

#include "platform/ui/Image.hpp"
#include "platform/ui/View.hpp"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace platform::ui {

enum class ButtonType { Custom = 0, System = 1 };

using ControlState = unsigned;
namespace ControlStates {
// Normal has no bits set, so it cannot be tested with &; it serves as a map key of its own.
inline constexpr ControlState Normal = 0;
inline constexpr ControlState Highlighted = 1;
inline constexpr ControlState Disabled = 2;
inline constexpr ControlState Selected = 4;
} // namespace ControlStates

using ControlEvents = unsigned;
namespace ControlEvent {
inline constexpr ControlEvents TouchDown = 1u << 0;
inline constexpr ControlEvents TouchUpInside = 1u << 6;  // 64
inline constexpr ControlEvents TouchCancel = 1u << 8;
} // namespace ControlEvent

class Button : public View {
public:
    static std::shared_ptr<Button> buttonWithType(ButtonType type);
    explicit Button(ButtonType type) : type_(type) {}

    ButtonType buttonType() const { return type_; }
    void setImage(std::shared_ptr<Image> image, ControlState state);
    std::shared_ptr<Image> imageForState(ControlState state) const;  // falls back to Normal

    // Target-action: the target is held weakly, as the toolkit does; an action
    // whose target has gone is skipped.
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(), ControlEvents events) {
        std::weak_ptr<T> weak = target;
        // Capturing the weak pointer keeps a target that owns this button from forming an
        // ownership cycle, and lock() keeps the target alive while its action runs.
        targets_.push_back({events, [weak, action] {
                                if (auto strong = weak.lock()) ((*strong).*action)();
                            }});
    }
    void sendActionsForControlEvents(ControlEvents events);
    // Entries whose target has gone are still counted.
    std::size_t targetCount() const { return targets_.size(); }

    const char* kindName() const override { return "button"; }

private:
    struct Target {
        ControlEvents events;
        std::function<void()> invoke;
    };
    ButtonType type_;
    std::map<ControlState, std::shared_ptr<Image>> images_;
    std::vector<Target> targets_;
};

} // namespace platform::ui

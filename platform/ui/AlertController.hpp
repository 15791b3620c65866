#pragma once

#include "platform/ui/ViewController.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::ui {

enum class AlertControllerStyle { ActionSheet = 0, Alert = 1 };
enum class AlertActionStyle { Default = 0, Cancel = 1, Destructive = 2 };

class AlertAction {
public:
    using Handler = std::function<void(AlertAction&)>;
    static std::shared_ptr<AlertAction> actionWithTitle(std::string title, AlertActionStyle style, Handler handler);
    AlertAction(std::string title, AlertActionStyle style, Handler handler)
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

    const std::string& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool hasHandler() const { return static_cast<bool>(handler_); }
    void runHandler() {
        if (handler_) handler_(*this);
    }

private:
    std::string title_;
    AlertActionStyle style_;
    Handler handler_;
};

class AlertController : public ViewController {
public:
    static std::shared_ptr<AlertController> alertControllerWithTitle(std::optional<std::string> title,
                                                                     std::optional<std::string> message,
                                                                     AlertControllerStyle style);
    AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertControllerStyle style)
        : title_(std::move(title)), message_(std::move(message)), style_(style) {
        // An alert lies over its presenter, which stays in place.
        setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    }

    void addAction(std::shared_ptr<AlertAction> action) { actions_.push_back(std::move(action)); }
    // One line of text the user may edit (a prompt); hosts show an entry
    // holding `text` and write every edit back with setTextFieldText.
    void addTextField(std::string text) { textField_ = std::move(text); }
    const std::optional<std::string>& textField() const { return textField_; }
    void setTextFieldText(std::string text) {
        if (textField_) textField_ = std::move(text);
    }
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
    const std::optional<std::string>& title() const { return title_; }
    const std::optional<std::string>& message() const { return message_; }
    AlertControllerStyle preferredStyle() const { return style_; }

    // The user picks an action: the alert is dismissed (animated) and, once
    // the dismissal has finished, the action's handler runs. An alert is
    // answered once: later choices are ignored.
    void chooseAction(const std::shared_ptr<AlertAction>& action);
    // Escape / tap outside: chooses the cancel-style action if there is one.
    bool chooseCancelAction();

    InterfaceOrientationMask supportedInterfaceOrientations() const override { return OrientationMask::All; }

private:
    std::optional<std::string> title_;
    std::optional<std::string> message_;
    AlertControllerStyle style_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::optional<std::string> textField_;
    bool answered_ = false;
};

} // namespace platform::ui

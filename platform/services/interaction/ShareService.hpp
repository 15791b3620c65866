#pragma once

#include "platform/shell/Plugin.hpp"

namespace platform::services {

// "Share": share({text, subject, url}) offers a card with "Copy" (text and
// URL to the clipboard) and "E-mail" (a mailto: link to the desktop's mail
// program); resolves {completed, method} ("copy", "email" or null). Its
// cards wait in the Dialogs' queue.
class ShareService : public loopview::Plugin {
public:
    static constexpr const char* className = "Share";
    const ActionTable& actions() const override;
    void share(const loopview::Call& call);
};

} // namespace platform::services

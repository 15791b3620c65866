#pragma once

#include "platform/shell/Plugin.hpp"
#include "platform/ui/ViewController.hpp"

#include <memory>
#include <string>

namespace platform::services {

// "Browser": open(url, target = "_blank") shows an http(s) page in the
// in-app browser over the app (closed by its button or close; the document
// event "browserclose" says so), or with "_system" hands an http(s) or mailto
// link to the desktop's default browser or mail program.
class BrowserService : public loopview::Plugin {
public:
    static constexpr const char* className = "Browser";
    static constexpr const char* kCloseEvent = "browserclose";
    const ActionTable& actions() const override;
    void open(const loopview::Call& call);
    void close(const loopview::Call& call);
    void browserClosed();

private:
    std::shared_ptr<ui::ViewController> browser_;
};

// http(s), or mailto when `mail` allows it; the rest (file:, javascript:,
// custom schemes that could start programs) is refused.
bool linkAllowed(const std::string& url, bool mail);

} // namespace platform::services

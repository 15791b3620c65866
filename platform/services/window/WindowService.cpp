#include "platform/services/window/WindowService.hpp"

#include "platform/ui/DesktopWindow.hpp"

namespace platform::services {

const loopview::Plugin::ActionTable& WindowService::actions() const {
    static const ActionTable table = {
        action<WindowService>("setTitle", &WindowService::setTitle),
        action<WindowService>("setFullscreen", &WindowService::setFullscreen),
        action<WindowService>("isFullscreen", &WindowService::isFullscreen),
        action<WindowService>("close", &WindowService::close),
    };
    return table;
}

void WindowService::setTitle(const loopview::Call& call) {
    auto title = call.text(0, "The title");
    if (!title) return;
    if (title->size() > kMaxTitleBytes) return call.reject("The title is longer than 1024 bytes.");
    // A title is one line: line breaks and other control characters show as spaces.
    for (char& c : *title)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    ui::DesktopWindow::shared().setTitle(std::move(*title));
    call.resolve();
}

void WindowService::setFullscreen(const loopview::Call& call) {
    auto on = call.boolean(0, "The full-screen state");
    if (!on) return;
    ui::DesktopWindow::shared().setFullscreen(*on);
    call.resolve(*on);
}

void WindowService::isFullscreen(const loopview::Call& call) { call.resolve(ui::DesktopWindow::shared().isFullscreen()); }

void WindowService::close(const loopview::Call& call) {
    call.resolve();
    // Closing ends the page that asked: first let the answer reach it. The
    // page runs scripts in order, and the answer's own callbacks run before
    // the next script does; two empty scripts later they have run.
    auto view = mainWebView();
    if (!view) return ui::DesktopWindow::shared().requestClose();
    std::weak_ptr<loopview::MainWebView> weak = view;
    view->evaluateScript("0", [weak](auto, auto) {
        auto again = weak.lock();
        if (!again) return ui::DesktopWindow::shared().requestClose();
        again->evaluateScript("0", [](auto, auto) { ui::DesktopWindow::shared().requestClose(); });
    });
}

} // namespace platform::services

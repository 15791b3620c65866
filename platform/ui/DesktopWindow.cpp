/*
 * Holds the state of one shared window and passes changes on to a mirror when one is attached.
 * Each setter stores its value before it calls the mirror, so the state set without a mirror is
 * there for attach to replay.
 */
#include "platform/ui/DesktopWindow.hpp"

#include "platform/foundation/Log.hpp"

namespace platform::ui {

DesktopWindow& DesktopWindow::shared() {
    static DesktopWindow window;
    return window;
}

// An empty title counts as unset: prefix "(3) " with default title "Notes" gives "(3) Notes".
std::string DesktopWindow::shownTitle() const { return prefix_ + (title_.empty() ? defaultTitle_ : title_); }

void DesktopWindow::setTitle(std::string title) {
    title_ = std::move(title);
    if (mirror_) mirror_->showTitle(shownTitle());
}

void DesktopWindow::setTitlePrefix(std::string prefix) {
    prefix_ = std::move(prefix);
    if (mirror_) mirror_->showTitle(shownTitle());
}

void DesktopWindow::setDefaultTitle(std::string title) {
    defaultTitle_ = std::move(title);
    if (mirror_) mirror_->showTitle(shownTitle());
}

void DesktopWindow::setFullscreen(bool fullscreen) {
    fullscreen_ = fullscreen;
    if (mirror_) mirror_->showFullscreen(fullscreen);
}

void DesktopWindow::requestClose() {
    ++closeRequests_;
    if (mirror_) return mirror_->close();
    log::output("The page asked to close the window; this run has none.");
}

void DesktopWindow::attach(Mirror* mirror) {
    mirror_ = mirror;
    if (!mirror_) return;
    mirror_->showTitle(shownTitle());
    if (fullscreen_) mirror_->showFullscreen(true);
}

// The mirror pointer is dropped without a call to it; this class does not own it.
void DesktopWindow::reset() { *this = DesktopWindow(); }

} // namespace platform::ui

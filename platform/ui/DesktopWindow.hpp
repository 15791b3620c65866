#pragma once

#include <string>

namespace platform::ui {

// What the page may ask of the app's window on the desktop, and the state
// the model keeps of it: the title, full screen, a request to close. A host
// with a window attaches a Mirror, which puts each change on the window and
// tells the model what the window did (the user or the window manager may
// leave full screen on their own). Without one (headless, tests) the model
// answers alone. Main thread only.
class DesktopWindow {
public:
    class Mirror {
    public:
        virtual ~Mirror() = default;
        virtual void showTitle(const std::string& title) = 0;
        virtual void showFullscreen(bool fullscreen) = 0;
        // Closes the window as its close button would: the app's own way out.
        virtual void close() = 0;
    };

    static DesktopWindow& shared();

    // The title the window shows: the prefix (the badge's "(3) "), then the
    // page's title, or the app's name until the page sets one.
    std::string shownTitle() const;
    void setTitle(std::string title);
    void setTitlePrefix(std::string prefix);
    // The app's name, the title before any page sets one (the host's).
    void setDefaultTitle(std::string title);
    const std::string& title() const { return title_; }

    bool isFullscreen() const { return fullscreen_; }
    void setFullscreen(bool fullscreen);
    // Asks the window to close. Without a window, counted and said in one line.
    void requestClose();
    int closeRequests() const { return closeRequests_; }

    // The host's side: null detaches. The mirror is shown the model's state.
    void attach(Mirror* mirror);
    // The window went full screen or came back by itself.
    void windowChangedFullscreen(bool fullscreen) { fullscreen_ = fullscreen; }

    void reset();  // no mirror, nothing set (tests)

private:
    Mirror* mirror_ = nullptr;
    std::string title_, prefix_, defaultTitle_;
    bool fullscreen_ = false;
    int closeRequests_ = 0;
};

} // namespace platform::ui

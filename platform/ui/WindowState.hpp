#pragma once

#include "platform/foundation/DurableWriter.hpp"
#include "platform/ui/Geometry.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform::ui {

// A desktop window's size (its size when neither maximised nor full screen)
// and whether it was maximised, as kept between runs.
struct WindowState {
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool operator==(const WindowState&) const = default;
};

// The smallest size a restored window takes; a saved one below it is not used.
inline constexpr Size kSmallestRestoredWindow{320, 240};

// {"width":W,"height":H,"maximized":B}; nullopt for any other text.
std::optional<WindowState> decodeWindowState(std::string_view text);
std::string encodeWindowState(const WindowState& state);

// What a launch restores of `saved` on a screen of `screen`: the size only
// when it fits the screen and is no smaller than `floor` (the screen may have
// changed, the file may have been edited), the maximised state either way.
struct WindowRestore {
    std::optional<Size> size;
    bool maximized = false;
    bool operator==(const WindowRestore&) const = default;
};
WindowRestore windowRestoreFor(const WindowState& saved, Size screen, Size floor = kSmallestRestoredWindow);

// Keeps a window's state in `folder`/window-state.json (the app's settings
// folder, appConfigDirectory). changed() is called on every change; the
// state is written once the changes have paused (a window being dragged
// larger changes many times a second), through `later`, which runs a task
// after the pause; and what is still unwritten is written when the keeper
// goes (the app's exit). Writes run off the main thread (DurableWriter).
// Main thread only.
class WindowStateKeeper {
public:
    using Later = std::function<void(std::function<void()> task)>;
    static constexpr const char* kFileName = "window-state.json";

    WindowStateKeeper(std::string folder, Later later);
    ~WindowStateKeeper();
    WindowStateKeeper(const WindowStateKeeper&) = delete;
    WindowStateKeeper& operator=(const WindowStateKeeper&) = delete;

    // What the last run kept; nullopt without a usable file (a damaged one
    // is said in one line, and replaced by the next write).
    const std::optional<WindowState>& saved() const { return saved_; }
    void changed(const WindowState& state);
    // Writes a change not yet written, now, and waits for it.
    void flush();
    // How many writes were started (tests).
    int writes() const { return writes_; }

private:
    void write();

    std::string folder_;
    Later later_;
    std::optional<WindowState> saved_;
    std::optional<WindowState> pending_;
    std::uint64_t generation_ = 0;
    int writes_ = 0;
    std::shared_ptr<WindowStateKeeper*> self_;
    DurableWriter writer_;
};

} // namespace platform::ui

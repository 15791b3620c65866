/*
 * Reads a window's last size and maximised state at construction and writes new ones once changes
 * have paused. Each change replaces the pending state and hands a task to the caller's delay
 * function; only the newest task writes. flush() and the destructor write a pending state without
 * waiting for that task.
 */
#include "platform/ui/WindowState.hpp"

#include "platform/foundation/DurableFile.hpp"
#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/foundation/Paths.hpp"

#include <boost/json.hpp>

#include <cerrno>
#include <cstring>

namespace platform::ui {
namespace {

constexpr std::size_t kMaxFileBytes = 4096;
constexpr std::int64_t kMaxSide = 1 << 16;

// Takes only JSON integers from 1 to 65536, which an int can hold. A string, a fraction, 0 or
// 65537 reads as absent, and the whole state is then refused.
std::optional<int> side(const boost::json::object& object, const char* name) {
    const auto* value = object.if_contains(name);
    if (!value || !value->is_int64()) return std::nullopt;
    const std::int64_t n = value->get_int64();
    if (n <= 0 || n > kMaxSide) return std::nullopt;
    return static_cast<int>(n);
}

} // namespace

std::optional<WindowState> decodeWindowState(std::string_view text) {
    auto parsed = parseJson(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto& object = parsed->as_object();
    auto width = side(object, "width");
    auto height = side(object, "height");
    const auto* maximized = object.if_contains("maximized");
    if (!width || !height || !maximized || !maximized->is_bool()) return std::nullopt;
    return WindowState{*width, *height, maximized->get_bool()};
}

std::string encodeWindowState(const WindowState& state) {
    return serializeJson(boost::json::object{{"width", state.width}, {"height", state.height}, {"maximized", state.maximized}});
}

WindowRestore windowRestoreFor(const WindowState& saved, Size screen, Size floor) {
    WindowRestore restore;
    restore.maximized = saved.maximized;
    // Both sides must pass both tests. On a 1024x768 screen a saved 1280x700 is too wide and
    // 300x600 is under the 320 floor, so neither restores a size; 800x600 does.
    const bool fits = saved.width <= screen.width && saved.height <= screen.height;
    const bool large = saved.width >= floor.width && saved.height >= floor.height;
    if (fits && large) restore.size = Size{static_cast<double>(saved.width), static_cast<double>(saved.height)};
    return restore;
}

WindowStateKeeper::WindowStateKeeper(std::string folder, Later later)
    : folder_(std::move(folder)), later_(std::move(later)), self_(std::make_shared<WindowStateKeeper*>(this)),
      writer_(folder_, kFileName) {
    const std::string path = appendingPathComponent(folder_, kFileName);
    auto text = readSmallFile(path, kMaxFileBytes);
    if (!text) {
        // A missing file is the ordinary first run and stays silent. errno is tested before any
        // other call can change it.
        if (errno != ENOENT)
            log::system(log::format("Cannot read the window's state %@: %@; the window takes its first size.",
                                    {path, std::strerror(errno)}));
        return;
    }
    saved_ = decodeWindowState(*text);
    if (!saved_)
        log::system(log::format("The window's state %@ is not one the app wrote; the window takes its first size.", {path}));
}

WindowStateKeeper::~WindowStateKeeper() {
    *self_ = nullptr;
    // self_ is cleared by now, so a delayed task that runs later does nothing and this is the last
    // chance to write.
    if (pending_) write();
}  // then the writer, as it goes, writes what waits

void WindowStateKeeper::changed(const WindowState& state) {
    if (state.width <= 0 || state.height <= 0) return;
    // The comparison counts only with nothing pending. If 800x600 is saved and 900x600 waits,
    // going back to 800x600 must still replace the waiting state, or 900x600 would be written.
    if (!pending_ && saved_ == state) return;  // nothing new to keep
    pending_ = state;
    // Three quick changes queue tasks holding 1, 2 and 3; the counter stands at 3, so the first
    // two find a mismatch and return.
    const std::uint64_t generation = ++generation_;
    later_([weak = std::weak_ptr<WindowStateKeeper*>(self_), generation] {
        auto self = weak.lock();
        // Only the task of the last change writes: it came a pause after it.
        if (self && *self && (*self)->generation_ == generation && (*self)->pending_) (*self)->write();
    });
}

void WindowStateKeeper::flush() {
    if (pending_) write();
    writer_.flush();
}

void WindowStateKeeper::write() {
    // Taken over on submission, not on success: changed() compares with what was last handed to
    // the writer. Needs a pending state, which the callers check.
    saved_ = *pending_;
    pending_.reset();
    ++writes_;
    // The callback owns a copy of the path and does not touch the keeper, so it does not depend on
    // the keeper's lifetime.
    writer_.submit(encodeWindowState(*saved_), [path = appendingPathComponent(folder_, kFileName)](const Result<void>& result) {
        if (!result)
            log::system(log::format("Cannot keep the window's state in %@: %@", {path, result.error().localizedDescription()}));
    });
}

} // namespace platform::ui

#pragma once

#include "e2e/Process.hpp"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {

struct Rgb {
    int r = 0, g = 0, b = 0;
    // From "#RRGGBB".
    static Rgb hex(const std::string& text);
    // Within `tolerance` on every channel (the renderers blend and dither a little).
    bool near(const Rgb& other, int tolerance = 20) const;
    // The button's image is a dark disc with a white cross.
    bool dark() const { return r < 110 && g < 110 && b < 110; }
    bool light() const { return r > 200 && g > 200 && b > 200; }
};
std::ostream& operator<<(std::ostream& out, const Rgb& colour);

// One grab of an X window, 8-bit RGB.
class Screenshot {
public:
    Screenshot(int width, int height, std::vector<unsigned char> rgb)
        : width_(width), height_(height), rgb_(std::move(rgb)) {}
    // `import -window ID`; nullopt when the window cannot be grabbed.
    static std::optional<Screenshot> of(const std::string& windowId);
    // An image file (PNG) read through ImageMagick.
    static std::optional<Screenshot> fromFile(const std::string& path);

    int width() const { return width_; }
    int height() const { return height_; }
    // Black outside the picture.
    Rgb at(int x, int y) const;
    // Writes a PNG (for a failing test's artefacts).
    bool savePng(const std::string& path) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<unsigned char> rgb_;
};

// The visible top-level X window titled `title`, waiting up to `timeout`.
std::optional<std::string> findWindow(const std::string& title, Millis timeout);

// xdotool, with pointer positions relative to `windowId`.
bool click(const std::string& windowId, int x, int y);
// mousedown at `from`, `steps` moves towards `to` 30 ms apart, mouseup.
bool drag(const std::string& windowId, int fromX, int fromY, int toX, int toY, int steps = 12);
bool key(const std::string& windowId, const std::string& keys);
bool unmapWindow(const std::string& windowId);
bool mapWindow(const std::string& windowId);

// Grabs the window until `condition` holds for a grab or `timeout` passes;
// the last grab (which may not satisfy it), or nullopt if none worked.
std::optional<Screenshot> waitForScreen(const std::string& windowId, const std::function<bool(const Screenshot&)>& condition,
                                        Millis timeout);

// Waits until the pixel (x, y) of the window is near `colour`; the last
// colour seen goes to `seen`.
bool waitForPixel(const std::string& windowId, int x, int y, const Rgb& colour, Millis timeout, Rgb* seen = nullptr);

// The HTTP status of GET / on localhost:port; 0 when nothing answers.
int httpStatus(int port);

} // namespace e2e

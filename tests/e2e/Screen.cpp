/*
 * Looks at X windows and operates them by running command-line tools through run(). Grabs and
 * image files arrive as PPM bytes on a tool's output, and parsePpm turns them into a Screenshot.
 * The waiting functions repeat such a grab inside eventually() until a condition holds. Input goes
 * out as xdotool commands whose exit status is the result; window ids are the strings xdotool
 * printed, passed back unchanged.
 */
#include "e2e/Screen.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace e2e {

Rgb Rgb::hex(const std::string& text) {
    unsigned value = 0;
    // Text that does not match leaves `value` at 0, which is black. "#FAFAFA" gives 250 for each
    // channel.
    std::sscanf(text.c_str(), "#%6x", &value);
    return {static_cast<int>((value >> 16) & 0xff), static_cast<int>((value >> 8) & 0xff),
            static_cast<int>(value & 0xff)};
}

bool Rgb::near(const Rgb& other, int tolerance) const {
    // The bound is inclusive: with a tolerance of 20, 230 is close to 250 and 229 is not.
    auto close = [tolerance](int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return close(r, other.r) && close(g, other.g) && close(b, other.b);
}

std::ostream& operator<<(std::ostream& out, const Rgb& colour) {
    // Room for "#", six digits and the final null. The masks hold each channel to two digits, so a
    // channel of -1 prints as FF.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", colour.r & 0xff, colour.g & 0xff, colour.b & 0xff);
    return out << text;
}

namespace {

// Declared ahead for the two factories below; the body follows when the same unnamed namespace is
// reopened.
std::optional<Screenshot> parsePpm(const CommandResult& grab);

} // namespace

std::optional<Screenshot> Screenshot::of(const std::string& windowId) {
    // Eight bits per channel give the maxval of 255 that parsePpm insists on.
    return parsePpm(run({"import", "-window", windowId, "-depth", "8", "ppm:-"}, 10s));
}

std::optional<Screenshot> Screenshot::fromFile(const std::string& path) {
    return parsePpm(run({"convert", path, "-alpha", "off", "-depth", "8", "ppm:-"}, 10s));
}

namespace {

std::optional<Screenshot> parsePpm(const CommandResult& grab) {
    if (grab.status != 0) return std::nullopt;
    // Binary PPM: "P6" width height maxval, each followed by one blank, then RGB bytes.
    std::istringstream in(grab.output);
    std::string magic;
    int width = 0, height = 0, maxval = 0;
    in >> magic >> width >> height >> maxval;
    // Takes exactly one byte. Skipping all blanks would also eat leading pixel bytes that happen
    // to have the value of a space or newline.
    in.get();
    // Failed number reads end up refused here too. A maxval above 255 would mean two bytes per
    // sample.
    if (magic != "P6" || width <= 0 || height <= 0 || maxval != 255) return std::nullopt;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    // Short data is refused, so at() can rely on width * height * 3 bytes.
    if (in.gcount() != static_cast<std::streamsize>(rgb.size())) return std::nullopt;
    return Screenshot(width, height, std::move(rgb));
}

} // namespace

Rgb Screenshot::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    // Rows run from the top, three bytes a pixel: in a picture 100 wide, (5, 2) starts at (2 * 100
    // + 5) * 3 = 615.
    auto i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x)) * 3;
    return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
}

bool Screenshot::savePng(const std::string& path) const {
    std::string ppm = path + ".ppm";
    {
        // The enclosing block closes and flushes the file before convert reads it.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << width_ << " " << height_ << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb_.data()), static_cast<std::streamsize>(rgb_.size()));
    }
    bool ok = run({"convert", ppm, "png:" + path}).status == 0;
    std::remove(ppm.c_str());
    return ok;
}

// The title is placed in an anchored regular expression, so "loopview" does not match "loopview
// 2", but special characters in it keep their regex meaning. If several windows match, the first
// one listed is taken.
std::optional<std::string> findWindow(const std::string& title, Millis timeout) {
    std::optional<std::string> found;
    eventually(
        [&] {
            // By title: GTK 4 sets no _NET_WM_PID. --onlyvisible skips GDK's
            // hidden 1x1 leader window.
            auto r = run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, 5s);
            std::istringstream lines(r.output);
            std::string first;
            if (r.status == 0 && std::getline(lines, first) && !first.empty()) found = first;
            return found.has_value();
        },
        timeout, 100ms);
    return found;
}

bool click(const std::string& windowId, int x, int y) {
    return run({"xdotool", "mousemove", "--window", windowId, std::to_string(x), std::to_string(y),
                "sleep", "0.1", "click", "1"})
               .status == 0;
}

// The whole gesture is one xdotool command, so process start-up adds no gaps between moves. It
// must fit into run()'s default timeout of 15 s.
bool drag(const std::string& windowId, int fromX, int fromY, int toX, int toY, int steps) {
    std::vector<std::string> argv{"xdotool", "mousemove", "--window", windowId,
                                  std::to_string(fromX), std::to_string(fromY), "sleep", "0.1", "mousedown", "1"};
    for (int i = 1; i <= steps; ++i) {
        // Multiplying before dividing keeps the fraction: from 0 to 100 in 12 steps, the first
        // move goes to 8 and the last exactly to 100.
        int x = fromX + (toX - fromX) * i / steps;
        int y = fromY + (toY - fromY) * i / steps;
        for (const char* part : {"sleep", "0.03", "mousemove", "--window"}) argv.emplace_back(part);
        argv.insert(argv.end(), {windowId, std::to_string(x), std::to_string(y)});
    }
    argv.insert(argv.end(), {"sleep", "0.1", "mouseup", "1"});
    return run(argv).status == 0;
}

bool key(const std::string& windowId, const std::string& keys) {
    return run({"xdotool", "key", "--window", windowId, keys}).status == 0;
}

bool unmapWindow(const std::string& windowId) { return run({"xdotool", "windowunmap", windowId}).status == 0; }

// --sync waits for the window to be mapped, because X refuses focus to one that is not viewable.
bool mapWindow(const std::string& windowId) {
    // Without a window manager focus does not come back with the map.
    return run({"xdotool", "windowmap", "--sync", windowId}).status == 0 &&
           run({"xdotool", "windowfocus", windowId}).status == 0;
}

std::optional<Screenshot> waitForScreen(const std::string& windowId, const std::function<bool(const Screenshot&)>& condition,
                                        Millis timeout) {
    std::optional<Screenshot> last;
    eventually(
        [&] {
            auto shot = Screenshot::of(windowId);
            if (!shot) return false;
            // Stored before the condition is tested, so a caller gets the latest picture even on
            // timeout. A failed grab leaves the earlier one in place.
            last = std::move(shot);
            return condition(*last);
        },
        timeout, 150ms);
    return last;
}

bool waitForPixel(const std::string& windowId, int x, int y, const Rgb& colour, Millis timeout, Rgb* seen) {
    // No real channel is -1, so this value in `seen` means that no grab worked.
    Rgb last{-1, -1, -1};
    bool ok = eventually(
        [&] {
            auto shot = Screenshot::of(windowId);
            if (!shot) return false;
            last = shot->at(x, y);
            return last.near(colour);
        },
        timeout, 150ms);
    if (seen) *seen = last;
    return ok;
}

int httpStatus(int port) {
    auto r = run({"curl", "-s", "-o", "/dev/null", "-w", "%{http_code}", "--max-time", "3",
                  "http://localhost:" + std::to_string(port) + "/"},
                 10s);
    try {
        // curl prints 000 when it gets no response, which parses to 0. The catch covers output
        // without a number, as when curl could not start.
        return std::stoi(r.output);
    } catch (...) {
        return 0;
    }
}

} // namespace e2e

/*
 * Holds a colour as four doubles, opaque black by default; the factories store components as
 * given, without clamping, and equality compares them exactly.
 */
#pragma once

namespace platform::ui {

// Components in 0..1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static Color withRGBA(double r, double g, double b, double a) { return Color{r, g, b, a}; }
    static Color clear() { return Color{0, 0, 0, 0}; }
    static Color black() { return Color{0, 0, 0, 1}; }
    static Color white() { return Color{1, 1, 1, 1}; }
    bool operator==(const Color&) const = default;
};

} // namespace platform::ui

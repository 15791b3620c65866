#pragma once

#include <cstdint>
#include <string>

namespace app {

// What one web window shows and how, handed whole to its controller, whose
// properties these are. Read once when the window's view loads, except
// orientationPreference (each orientation query), promptJson and backUrl
// (when the window closes or navigates).
struct WebWindowSettings {
    std::string urlToLoad;                   // loaded when isHtml is false
    bool isHtml = false;                     // show htmlContent instead of loading urlToLoad
    std::string htmlContent;
    bool isFullScreen = true;                // page under the status bar; false: below it, behind a strip
    std::int64_t orientationPreference = 1;  // 1 portrait, 2 landscape, anything else all
    std::string topNotchHexColor;            // the strip's colour, hexadecimal text
    std::string promptJson;                  // the question asked before closing, as JSON text
    std::string backUrl;                     // a navigation to this URL's host closes the window

    bool operator==(const WebWindowSettings&) const = default;
};

} // namespace app

#pragma once

#include "webwindow/WebWindowSettings.hpp"

#include <boost/json/object.hpp>

#include <cstdint>
#include <string>

namespace app {

// The options object of NativeApi.open, decoded. Every field has a default, so
// decoding never fails.
struct BrowserOptions {
    std::int64_t orientation = 3;  // 1 portrait, 2 landscape, anything else all
    bool fullscreen = true;
    std::string topNotchColor = "#000000";
    std::string promptJson;
    std::string backUrl;
    bool isHtml = false;
    std::string htmlContent;

    bool operator==(const BrowserOptions&) const = default;
};

// Keys match exactly (letter case included); a value of the wrong kind counts
// as absent; other keys are ignored.
BrowserOptions parseBrowserOptions(const boost::json::object& options);

// The settings of the window an open call with this URL and these options makes.
WebWindowSettings webWindowSettings(std::string url, const BrowserOptions& options);

} // namespace app

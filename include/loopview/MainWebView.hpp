#pragma once

#include <boost/json/value.hpp>

#include <functional>
#include <optional>
#include <string>

namespace loopview {

// What a plug-in may do with the main web view, the one showing the app's
// pages. Main thread only; from other threads go through a main-queue task
// (or answer through Call and fire events, which may be used anywhere).
class MainWebView {
public:
    // The script's value, or the engine's error text when it failed.
    using Done = std::function<void(std::optional<boost::json::value> result, std::optional<std::string> error)>;

    virtual ~MainWebView() = default;

    // Evaluates `script` in the page shown; `done` (when given) hears how it went.
    virtual void evaluateScript(const std::string& script, Done done = {}) = 0;
    // The address of the page shown; nullopt while it shows none.
    virtual std::optional<std::string> url() const = 0;
};

} // namespace loopview

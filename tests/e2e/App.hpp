#pragma once

#include "e2e/Process.hpp"
#include "e2e/Screen.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// The real loopview on the current display, with a copy of the test bundle,
// a fresh Library folder and fresh XDG folders unless the options name kept
// ones (so the web engine's storage starts empty), and a scenario for the
// bundle's start page.
class App {
public:
    struct Options {
        // The body of scenario.js, e.g. "window.SCENARIO = {...};". Empty: no file.
        std::string scenario{};
        std::vector<std::string> extraArguments{};
        // Files written into the bundle's www/ (path relative to it, text; folders made).
        std::map<std::string, std::string> files{};
        // Folders the caller keeps across launches (made when missing):
        // the Library folder, and the root of the XDG folders. Empty: fresh
        // ones, removed with the app.
        std::string library{};
        std::string xdg{};
        // Replaces the bundle's config.json; an empty text removes it.
        std::optional<std::string> config{};
        bool buttonImage = true;         // the app's own "backlobby" image in the bundle
        bool defaultLibrary = false;     // no --library: the app's own folder under XDG_DATA_HOME
        std::string title = "loopview";  // the window's title, which finds it
        // Another program and bundle than loopview and the test bundle (an
        // app built with the SDK). Empty: those.
        std::string program{};
        std::string bundle{};
        // No --bundle: the program finds its bundle itself (an installed one).
        bool installedBundle = false;
        // --dev on the bundle's copy of www/ (bundleDir() + "/www").
        bool devMode = false;
        // Added to (or replacing in) the app's environment.
        std::map<std::string, std::string> environment{};
    };
    explicit App(const Options& options);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    Child& process() { return *child_; }
    const LineLog& out() const { return child_->out(); }
    const LineLog& err() const { return child_->err(); }

    // Waits for "console: e2e: <text>..." on stdout; the whole line, or nullopt.
    std::optional<std::string> waitConsole(const std::string& text, Millis timeout = 20s, std::size_t from = 0);
    // The port of "Server started at http://localhost:PORT/", waiting for it; 0 if none.
    int port(Millis timeout = 20s);
    // The app's window, found once and remembered (it stays the same while unmapped).
    std::string window();

    std::optional<Screenshot> screenshot();
    // Saves the current window picture as <artefacts>/<test name>-<label>.png
    // when E2E_ARTIFACTS names a folder.
    void keepScreenshot(const std::string& label);
    // Both streams, for failure messages.
    std::string transcript() const;

    const std::string& bundleDir() const { return bundle_; }
    const std::string& libraryDir() const { return library_; }
    const std::string& xdgDir() const { return xdg_; }

private:
    std::string root_, bundle_, library_, xdg_, title_;
    std::optional<std::string> window_;
    std::unique_ptr<Child> child_;
};

// Where the test bundle and the program are (compile definitions).
std::string programPath();
std::string sourceBundlePath();
std::string sourceAssetsPath();

} // namespace e2e

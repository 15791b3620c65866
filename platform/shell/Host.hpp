#pragma once

#include "platform/shell/OpenedLinks.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

// What drives the application loop and puts the UI model on a screen: the
// headless host (HeadlessHost.hpp) and the GTK host (platform/gtk). The app
// never names one; makeHost below picks it.
//
// What run(launch) must do, in this order:
// - bind dispatch::MainQueue to the calling thread and run its tasks there,
//   one at a time and in order, until the loop ends;
// - install the host's web engine with web::WebEngine::setFactory before
//   launching, so every web view made from then on renders in it, and clear
//   it before returning (a host that installs none gets the headless engine);
// - call launch exactly once, from a main-queue task, once the loop is up;
// - mirror the UI model (the key window's views, presented controllers,
//   alerts, animations) after each burst of model changes and feed input
//   back as model events, never holding state the model does not have; a
//   host without a screen mirrors nothing;
// - keep ui::Application's state in step with the host: enterBackground /
//   enterForeground when the app leaves / comes back (SIGUSR1 / SIGUSR2 in
//   every host, window state where there is one);
// - end the loop on SIGINT or SIGTERM (and when its window is closed) and
//   return the exit status, 0 for a normal end.
// A failure at run time is one diagnostic line and a fallback, never an end
// of the process (the GTK host runs headless when the display cannot be
// opened). Hosts are made only by makeHost.
class Host {
public:
    virtual ~Host() = default;
    virtual int run(const std::function<void()>& launch) = 0;
};

// How the GTK host picks its renderers (--rendering, the app section's
// "rendering"): from the machine, with a relaunch on a blank start (Auto);
// the most conservative settings from the start (Safe); or none of its own,
// the environment alone deciding (Native).
enum class RenderingPolicy { Auto, Safe, Native };
// "auto", "safe" or "native"; nullopt for any other text.
inline std::optional<RenderingPolicy> renderingPolicyNamed(std::string_view name) {
    if (name == "auto") return RenderingPolicy::Auto;
    if (name == "safe") return RenderingPolicy::Safe;
    if (name == "native") return RenderingPolicy::Native;
    return std::nullopt;
}

// What the process entry asks of the host, from its command line.
struct HostOptions {
    bool headless = false;                  // no window, even when a display is there
    bool inspect = false;                   // the web engine's developer tools
    std::optional<std::string> screenshot;  // PNG of the window once loaded, then exit
    bool exitWhenLoaded = false;            // "loaded <ms>" once the start page has loaded, then exit
    // Where every web view keeps what sites store (local storage, IndexedDB,
    // cookies, service workers) and its HTTP cache. Empty: the engine's
    // default folders, which all programs on it of the user share.
    std::string webDataDirectory{};
    std::string webCacheDirectory{};
    // MiB a page's web process may use; over it the engine ends the process
    // (the page then reloads, see ShellViewController). 0: no limit. Not
    // applied under automation, whose sessions use the engine's default context.
    unsigned webMemoryLimitMiB = 2048;

    // The app as the desktop knows it (the configuration's app section).
    std::string appId = "org.loopview.Loopview";  // the window's application id (Wayland) and class (X11)
    std::string appName = "loopview";              // the window's title
    std::optional<std::string> iconPath;           // the window's icon, a PNG or SVG file
    // One instance per app and Library folder: a second launch on the same
    // folder activates the first one's window through the session bus, or
    // (headless, or when the first is headless) says so and exits with status
    // 1 before anything touches the folder. Unset: no such rule (tests).
    std::optional<std::string> instanceFolder;
    bool instanceFolderIsDefault = false;  // the app's default Library folder
    bool automation = false;                // WebKit's WebDriver server may drive the main web view
    RenderingPolicy rendering = RenderingPolicy::Auto;
    // What the desktop may open with the app (its app section), and what
    // this launch was given of it (accepted already): the page's openurl
    // events, or for a second launch what it hands the first.
    LinkRules links{};
    std::vector<std::string> openItems{};
};

// The host for this run: a window when the build has a display host, the
// environment names a display and options.headless is false; else the
// headless host, after one line saying why when a window was not refused.
// Each host library defines it: platform/gtk in builds with the GTK host,
// platform/headless in builds without, so the program links one.
// Both offer the platform's ready-made plug-ins (platform/services).
std::unique_ptr<Host> makeHost(const HostOptions& options);

// Blocks the signals hosts take (SIGINT, SIGTERM, SIGUSR1, SIGUSR2) in the
// calling thread and in every thread it starts later. The process entry
// calls it before any thread exists, so only the host receives them.
void blockHostSignals();

// DISPLAY or WAYLAND_DISPLAY is set and not empty.
bool environmentNamesDisplay();

} // namespace platform::shell

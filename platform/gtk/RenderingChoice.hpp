#pragma once

#include "platform/shell/Host.hpp"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::gtk {

// What the machine offers the renderers, read from a root folder (holding
// sys/ and proc/; "/" on a real run, a fake tree in tests).
struct GraphicsFacts {
    bool nvidiaDriver = false;  // the NVIDIA kernel module is loaded
    bool hardwareGL = false;    // a DRM render node exists (a GPU Mesa or a vendor driver can use)
};
GraphicsFacts probeGraphics(const std::string& root);

// The rendering settings of one run: the environment variables to set
// (never one the user set) and the one line that says what was chosen.
struct RenderingChoice {
    std::vector<std::pair<std::string, std::string>> set;
    std::string line;
    bool watchFirstPaint = false;  // a blank start page relaunches with the safe settings
};

// Reads a variable of the run's environment; nullopt when unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The variables of the most conservative rendering, which paints on every
// machine we know of: no DMA-BUF renderer, no accelerated compositing, GTK
// drawing with cairo, Mesa in software.
const std::vector<std::pair<std::string, std::string>>& safeRenderingVariables();

// Why the run renders as it does:
// - Auto: from the facts. The NVIDIA driver gets WEBKIT_DISABLE_DMABUF_RENDERER=1
//   (its DMA-BUF buffers show as a blank window); no hardware GL gets
//   GSK_RENDERER=cairo and WEBKIT_DISABLE_COMPOSITING_MODE=1 (compositing on
//   software GL is slow or blank), except under WebDriver automation, whose
//   screenshots wait for a repaint that the non-composited path never makes
//   on a still page. The first paint is watched, except under automation
//   (a relaunch would end the WebDriver session).
// - Safe: safeRenderingVariables(); `relaunched` says it follows a blank start.
// - Native: nothing set, nothing watched.
// Variables the user set are kept and named in the line.
RenderingChoice chooseRendering(shell::RenderingPolicy policy, const GraphicsFacts& facts,
                                const EnvironmentLookup& environment, bool automation, bool relaunched = false);

// Set by a relaunch after a blank start, so that the relaunched run renders
// safely and does not relaunch again.
inline constexpr const char* kRelaunchedVariable = "LOOPVIEW_RENDERING_RELAUNCHED";

// Chooses from this machine and environment, sets the variables (before GTK
// and WebKit start) and writes the line.
RenderingChoice applyRenderingChoice(const shell::HostOptions& options);

} // namespace platform::gtk

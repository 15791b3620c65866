/*
 * Picks the environment variables that steer how GTK and WebKit draw, and exports them to this
 * process and its children. Facts about the graphics hardware, the rendering policy and the
 * variables already set go into a decision that changes nothing itself; the last function then
 * applies the result and logs its one-line explanation. The variables count only if they are set
 * before GTK and WebKit read them, so that function has to run before either starts.
 */
#include "platform/gtk/RenderingChoice.hpp"

#include "platform/foundation/Log.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform::gtk {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDmabufOff = "WEBKIT_DISABLE_DMABUF_RENDERER";
constexpr const char* kCompositingOff = "WEBKIT_DISABLE_COMPOSITING_MODE";
constexpr const char* kGskRenderer = "GSK_RENDERER";

// The module name is the first word of a line and must match whole: "nvidia_drm" does not count,
// nor does a line that lists nvidia as a dependent. An unreadable file yields no lines and so
// false.
bool nvidiaInModules(const std::string& path) {
    std::ifstream modules(path);
    std::string line;
    while (std::getline(modules, line)) {
        std::istringstream words(line);
        std::string name;
        if (words >> name && name == "nvidia") return true;
    }
    return false;
}

// Matches names that begin with "renderD", such as renderD128, but not card0. The error_code
// overloads turn a missing directory into false instead of an exception.
bool anyRenderNode(const fs::path& drm) {
    std::error_code ec;
    for (fs::directory_iterator it(drm, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
    return false;
}

// Collects the variables of one choice, keeping the user's.
struct Builder {
    const EnvironmentLookup& environment;
    RenderingChoice choice;
    std::string chosen, kept;

    // The first value wanted for a name wins, and a value from the environment beats both. An
    // empty one counts as set too, so it is kept and reported.
    void want(const std::string& name, const std::string& value) {
        for (const auto& [setName, setValue] : choice.set)
            if (setName == name) return;
        if (auto user = environment(name)) {
            if (kept.find(name + "=") == std::string::npos) kept += (kept.empty() ? "" : " ") + name + "=" + *user;
            return;
        }
        choice.set.emplace_back(name, value);
        chosen += (chosen.empty() ? "" : " ") + name + "=" + value;
    }
};

} // namespace

GraphicsFacts probeGraphics(const std::string& root) {
    const fs::path base(root.empty() ? "/" : root);
    GraphicsFacts facts;
    std::error_code ec;
    // The paths are relative on purpose: joining an absolute one would discard the base and probe
    // the real system.
    facts.nvidiaDriver = fs::exists(base / "sys/module/nvidia", ec) || nvidiaInModules((base / "proc/modules").string());
    facts.hardwareGL = anyRenderNode(base / "sys/class/drm");
    return facts;
}

const std::vector<std::pair<std::string, std::string>>& safeRenderingVariables() {
    static const std::vector<std::pair<std::string, std::string>> variables{
        {kDmabufOff, "1"}, {kCompositingOff, "1"}, {kGskRenderer, "cairo"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}};
    return variables;
}

RenderingChoice chooseRendering(shell::RenderingPolicy policy, const GraphicsFacts& facts,
                                const EnvironmentLookup& environment, bool automation, bool relaunched) {
    Builder builder{environment, {}, {}, {}};
    std::string why;
    // Overrides even the native policy, since the previous run under that policy showed nothing.
    if (relaunched) policy = shell::RenderingPolicy::Safe;
    switch (policy) {
    case shell::RenderingPolicy::Native:
        builder.choice.line = "Rendering: as the environment says (rendering policy \"native\")";
        return builder.choice;
    case shell::RenderingPolicy::Safe:
        for (const auto& [name, value] : safeRenderingVariables()) builder.want(name, value);
        why = relaunched ? "the safe settings, after a start page that never painted"
                         : "the safe settings (rendering policy \"safe\")";
        break;
    // Without an NVIDIA driver, hardware GL or automation, this sets GSK_RENDERER=cairo and
    // WEBKIT_DISABLE_COMPOSITING_MODE=1, and the line gives "no hardware GL" as the reason.
    case shell::RenderingPolicy::Auto: {
        std::string reasons;
        if (facts.nvidiaDriver) {
            builder.want(kDmabufOff, "1");
            reasons = "NVIDIA driver loaded";
        }
        if (!facts.hardwareGL) {
            builder.want(kGskRenderer, "cairo");
            // WebDriver's screenshot waits for the next presentation update,
            // which the non-composited path sends only when something repaints.
            if (!automation) builder.want(kCompositingOff, "1");
            reasons += std::string(reasons.empty() ? "" : ", ") + "no hardware GL" +
                       (automation ? "; compositing kept for WebDriver screenshots" : "");
        }
        if (reasons.empty()) reasons = "hardware GL, no NVIDIA driver";
        why = (builder.chosen.empty() ? std::string("the engines' defaults") : builder.chosen) + " (" + reasons + ")";
        // A relaunch would end a WebDriver session, which holds this process.
        builder.choice.watchFirstPaint = !automation;
        break;
    }
    }
    std::string line = "Rendering: " + why;
    // The automatic policy has already put the chosen variables into its reason, so only the safe
    // one appends them here.
    if (policy == shell::RenderingPolicy::Safe && !builder.chosen.empty()) line += ": " + builder.chosen;
    if (!builder.kept.empty()) line += "; kept from the environment: " + builder.kept;
    // Compositing may be off through the user's variable or through this choice, and the choice is
    // not exported yet, so both are checked.
    const bool compositingOff = environment(kCompositingOff).has_value() ||
                                builder.chosen.find(std::string(kCompositingOff) + "=") != std::string::npos;
    if (automation && compositingOff)
        line += "; WebDriver screenshots of a page that does not repaint wait with WEBKIT_DISABLE_COMPOSITING_MODE set";
    builder.choice.line = line;
    return builder.choice;
}

RenderingChoice applyRenderingChoice(const shell::HostOptions& options) {
    const EnvironmentLookup environment = [](const std::string& name) -> std::optional<std::string> {
        const char* value = std::getenv(name.c_str());
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    const bool relaunched = environment(kRelaunchedVariable).has_value();
    auto choice = chooseRendering(options.rendering, probeGraphics("/"), environment, options.automation, relaunched);
    // The 0 forbids overwriting. Since setenv is not thread-safe, this belongs before other
    // threads start.
    for (const auto& [name, value] : choice.set) setenv(name.c_str(), value.c_str(), 0);
    // The relaunched run's children need not know.
    if (relaunched) unsetenv(kRelaunchedVariable);
    log::output(choice.line);
    return choice;
}

} // namespace platform::gtk

// The renderers chosen from what a machine has: a fake root stands for /sys
// and /proc, a map for the environment.

#include "platform/gtk/RenderingChoice.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace platform::gtk {
namespace {

namespace fs = std::filesystem;

// A throwaway directory tree that stands for the root of the file system. Each probe case creates
// just the paths it needs, so what the probe reports depends on the case and not on the machine
// that runs the test.
class FakeRoot {
public:
    FakeRoot() {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string rather than a literal. root_ then takes the path it returns.
        std::string pattern = (fs::temp_directory_path() / "lv-sysroot-XXXXXX").string();
        root_ = mkdtemp(pattern.data());
    }
    ~FakeRoot() { fs::remove_all(root_); }
    void dir(const std::string& path) { fs::create_directories(root_ / path); }
    void file(const std::string& path, const std::string& text) {
        // An ofstream does not create missing folders, so the parents of "proc/modules" must exist
        // first. The temporary stream is closed at the end of its statement, which puts the text
        // on disk before the probe reads it.
        fs::create_directories((root_ / path).parent_path());
        std::ofstream(root_ / path) << text;
    }
    std::string path() const { return root_.string(); }

private:
    fs::path root_;
};

// An empty modules text means that no proc/modules file is created at all, rather than an empty
// one.
struct ProbeCase {
    const char* name;
    std::vector<std::string> dirs;
    std::string modules;
    GraphicsFacts expected;
};

TEST(RenderingChoice, ProbesTheDriverAndTheRenderNodeFromTheRoot) {
    // This list names nvidia_drm but has no line for nvidia itself. Used alone it must give no
    // driver; with the line "nvidia 5 1 ..." put before it, the same list must give one. So the
    // whole first word of a line has to match.
    const char* lsmod = "snd 1 0 - Live 0x0\nnvidia_drm 1 0 - Live 0x0\n";
    const std::vector<ProbeCase> cases{
        {"nothing", {}, "", {false, false}},
        {"module folder", {"sys/module/nvidia"}, "", {true, false}},
        {"proc modules", {}, std::string("nvidia 5 1 nvidia_drm, Live 0x0\n") + lsmod, {true, false}},
        // nvidia_drm alone (or a name that only starts so) is not the driver's core module.
        {"only a look-alike", {"sys/module/nvidia_uvm"}, lsmod, {false, false}},
        {"render node", {"sys/class/drm/card0", "sys/class/drm/renderD128"}, "", {false, true}},
        {"card without render node", {"sys/class/drm/card0"}, "", {false, false}},
        {"both", {"sys/module/nvidia", "sys/class/drm/renderD129"}, "", {true, true}},
    };
    for (const auto& c : cases) {
        // A new root for each case: folders left by an earlier one, such as sys/module/nvidia,
        // would turn a later false into true.
        FakeRoot root;
        for (const auto& d : c.dirs) root.dir(d);
        if (!c.modules.empty()) root.file("proc/modules", c.modules);
        const auto facts = probeGraphics(root.path());
        EXPECT_EQ(facts.nvidiaDriver, c.expected.nvidiaDriver) << c.name;
        EXPECT_EQ(facts.hardwareGL, c.expected.hardwareGL) << c.name;
    }
}

using Variables = std::vector<std::pair<std::string, std::string>>;

// environment holds what the user has already set, while expected is the exact list of variables
// still to be set, in order. lineHas lists fragments that the log line must contain.
struct ChoiceCase {
    const char* name;
    shell::RenderingPolicy policy;
    GraphicsFacts facts;
    std::map<std::string, std::string> environment;
    bool automation;
    Variables expected;
    std::vector<std::string> lineHas;
    bool watch;
};

TEST(RenderingChoice, ChoosesFromTheFactsAndKeepsWhatTheUserSet) {
    using P = shell::RenderingPolicy;
    // The lists are compared as vectors, so the order counts. LIBGL_ALWAYS_SOFTWARE must stay
    // last, because the case "safe beside the user's" drops it with safe.end() - 1.
    const Variables safe{{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"},
                         {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"},
                         {"GSK_RENDERER", "cairo"},
                         {"LIBGL_ALWAYS_SOFTWARE", "1"}};
    // A variable the user has set is left out of the result, whatever its value. Without a GPU,
    // Auto sets GSK_RENDERER and WEBKIT_DISABLE_COMPOSITING_MODE; with GSK_RENDERER=gl in the
    // environment only the second remains, and under automation only the first.
    const std::vector<ChoiceCase> cases{
        {"a GPU without NVIDIA", P::Auto, {false, true}, {}, false, {}, {"engines' defaults", "hardware GL"}, true},
        {"NVIDIA", P::Auto, {true, true}, {}, false, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}},
         {"WEBKIT_DISABLE_DMABUF_RENDERER=1", "NVIDIA driver loaded"}, true},
        {"no GPU", P::Auto, {false, false}, {}, false,
         {{"GSK_RENDERER", "cairo"}, {"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, {"no hardware GL"}, true},
        {"NVIDIA, the user's own DMA-BUF choice", P::Auto, {true, true}, {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}},
         false, {}, {"kept from the environment: WEBKIT_DISABLE_DMABUF_RENDERER=0"}, true},
        {"no GPU, the user's renderer", P::Auto, {false, false}, {{"GSK_RENDERER", "gl"}}, false,
         {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, {"GSK_RENDERER=gl"}, true},
        {"no GPU under WebDriver", P::Auto, {false, false}, {}, true, {{"GSK_RENDERER", "cairo"}},
         {"compositing kept for WebDriver screenshots"}, false},
        {"WebDriver with the user's compositing off", P::Auto, {false, true},
         {{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"}}, true, {}, {"WebDriver screenshots"}, false},
        {"safe under WebDriver", P::Safe, {false, true}, {}, true, safe, {"WebDriver screenshots"}, false},
        {"safe", P::Safe, {false, true}, {}, false, safe, {"rendering policy \"safe\""}, false},
        {"safe beside the user's", P::Safe, {false, true}, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, false,
         Variables(safe.begin(), safe.end() - 1), {"kept from the environment: LIBGL_ALWAYS_SOFTWARE=0"}, false},
        {"native on NVIDIA", P::Native, {true, false}, {}, false, {}, {"rendering policy \"native\""}, false},
    };
    for (const auto& c : cases) {
        // An absent variable gives nullopt, not an empty text, so that a variable set to "0" still
        // counts as the user's choice.
        auto lookup = [&c](const std::string& name) -> std::optional<std::string> {
            auto found = c.environment.find(name);
            return found == c.environment.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        const auto choice = chooseRendering(c.policy, c.facts, lookup, c.automation);
        EXPECT_EQ(choice.set, c.expected) << c.name;
        EXPECT_EQ(choice.watchFirstPaint, c.watch) << c.name;
        // rfind from position 0 can match only at the start, so this checks the prefix.
        EXPECT_EQ(choice.line.rfind("Rendering: ", 0), 0u) << c.name << ": " << choice.line;
        for (const auto& part : c.lineHas) EXPECT_NE(choice.line.find(part), std::string::npos) << c.name << ": " << choice.line;
        for (const auto& [name, value] : c.expected)
            EXPECT_NE(choice.line.find(name + "=" + value), std::string::npos) << c.name << ": " << choice.line;
    }
}

// The last argument marks the relaunch. With hardware GL and no NVIDIA driver, neither policy
// would otherwise set a variable, so the safe set can only come from that flag.
TEST(RenderingChoice, ARelaunchAfterABlankStartIsSafeAndNotWatchedWhateverThePolicy) {
    for (auto policy : {shell::RenderingPolicy::Auto, shell::RenderingPolicy::Native}) {
        const auto choice = chooseRendering(policy, {false, true}, [](const std::string&) { return std::nullopt; }, false, true);
        EXPECT_EQ(choice.set, safeRenderingVariables());
        EXPECT_FALSE(choice.watchFirstPaint);
        EXPECT_NE(choice.line.find("never painted"), std::string::npos) << choice.line;
    }
}

} // namespace
} // namespace platform::gtk

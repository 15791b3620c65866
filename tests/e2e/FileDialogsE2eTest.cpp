// The desktop's file chooser (GTK's own dialog: the test session runs no
// portal) answered by typing a path, and cancelled with Escape; the chosen
// file is readable through the picked base, an unchosen neighbour is not.

#include "e2e/Fixture.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using FileDialogsE2e = E2eTest;

// The test bundle's configuration with the file services added.
std::string configWithFileServices() {
    std::ifstream in(sourceBundlePath() + "/config.json");
    std::ostringstream text;
    text << in.rdbuf();
    std::string config = text.str();
    const std::string last = "\"LaunchScreen\": \"LaunchScreen\"";
    const auto at = config.find(last);
    if (at != std::string::npos)
        config.insert(at + last.size(), ",\n    \"Files\": \"Files\",\n    \"FileDialogs\": \"FileDialogs\"");
    return config;
}

// Waits for the dialog titled `title` and gives it `keys` (xdotool's names).
bool answerDialog(const std::string& title, const std::vector<std::string>& keys, const std::string& typed = "") {
    auto found = run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^" + title + "$"}, 15s);
    if (found.status != 0) return false;
    const std::string window = found.output.substr(0, found.output.find('\n'));
    std::this_thread::sleep_for(500ms);  // the dialog takes its focus once mapped
    run({"xdotool", "windowfocus", "--sync", window});
    for (const auto& key : keys) {
        if (key == "<typed>") {
            if (run({"xdotool", "type", "--delay", "20", typed}).status != 0) return false;
            std::this_thread::sleep_for(300ms);
        } else if (run({"xdotool", "key", key}).status != 0) {
            return false;
        }
        std::this_thread::sleep_for(300ms);
    }
    return true;
}

// The leak checker's options with `line` added to their suppressions, in a
// copy at `copy` (read as the app ends, after the test: it stays).
std::string withSuppression(const std::string& options, const fs::path& copy, const std::string& line) {
    const std::string key = "suppressions=";
    std::string rest = options, file;
    if (auto at = options.find(key); at != std::string::npos) {
        const auto end = options.find(':', at);
        file = options.substr(at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
        rest = options.substr(0, at) + (end == std::string::npos ? "" : options.substr(end + 1));
    }
    std::ofstream out(copy);
    if (!file.empty()) out << std::ifstream(file).rdbuf();
    out << "\n" << line << "\n";
    return rest + (rest.empty() || rest.back() == ':' ? "" : ":") + key + copy.string();
}

TEST_F(FileDialogsE2e, TheChosenFileIsReadableAndACancelAnswersNull) {
    char folderName[] = "/tmp/lv-e2e-pick-XXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const fs::path folder = folderName;
    std::ofstream(folder / "chosen.txt") << "picked by hand";
    std::ofstream(folder / "neighbour.txt") << "not chosen";

    App::Options options;
    options.config = configWithFileServices();
    // In the sanitizer build: GTK's chooser loads libraries whose one-time
    // allocations the leak suppressions can name only from a whole stack,
    // which the fast unwinder does not take through them.
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        options.environment["ASAN_OPTIONS"] = std::string(asan) + ":fast_unwind_on_malloc=0";
    // On some runs the chooser loses a few strings it joined (g_strconcat)
    // in its own callbacks; none of our code joins strings that way.
    if (const char* lsan = std::getenv("LSAN_OPTIONS"))
        options.environment["LSAN_OPTIONS"] =
            withSuppression(lsan, fs::temp_directory_path() / ("lv-e2e-lsan-" + std::to_string(getpid()) + ".supp"),
                            "leak:g_strconcat");
    options.scenario =
        "window.SCENARIO = { steps: ["
        " { service: 'FileDialogs', action: 'openFile', args: [{ title: 'Pick one' }] },"
        " { service: 'Files', action: 'readText', args: ['picked', '" + (folder / "chosen.txt").string() + "'] },"
        " { service: 'Files', action: 'readText', args: ['picked', '" + (folder / "neighbour.txt").string() + "'] },"
        " { service: 'FileDialogs', action: 'openFile', args: [{ title: 'Pick none' }] } ] };";
    App& app = launch(options);

    ASSERT_TRUE(answerDialog("Pick one", {"ctrl+l", "<typed>", "Return"}, (folder / "chosen.txt").string()))
        << "no file dialog\n" << app.transcript();
    EXPECT_TRUE(app.waitConsole("result openFile OK {\"path\":\"" + (folder / "chosen.txt").string() +
                                    "\",\"name\":\"chosen.txt\",\"base\":\"picked\"}",
                                10s))
        << app.transcript();
    EXPECT_TRUE(app.waitConsole("result readText OK \"picked by hand\"", 10s)) << app.transcript();
    EXPECT_TRUE(app.waitConsole("result readText ERROR", 10s)) << app.transcript();

    ASSERT_TRUE(answerDialog("Pick none", {"Escape"})) << "no second file dialog\n" << app.transcript();
    EXPECT_TRUE(app.waitConsole("result openFile OK null", 10s)) << app.transcript();
    fs::remove_all(folder);
}

} // namespace
} // namespace e2e

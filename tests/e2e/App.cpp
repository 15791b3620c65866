/*
 * Runs the real program for a test out of a temporary folder. The constructor copies a bundle
 * there, changes the copy as the options ask, builds the command line and environment, and starts
 * the child last, so that everything is on disk before the program reads it. The other methods
 * follow the child through its two output logs and its window on the display. The destructor
 * releases the child before it deletes the folder the child was using.
 */
#include "e2e/App.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <stdexcept>

namespace fs = std::filesystem;

namespace e2e {

// LOOPVIEW_E2E_PROGRAM runs the cases against another build of it (the
// sanitizer one, or an older one to see a case fail).
std::string programPath() {
    const char* other = std::getenv("LOOPVIEW_E2E_PROGRAM");
    return other && *other ? other : LOOPVIEW_PROGRAM;
}
std::string sourceBundlePath() { return LOOPVIEW_E2E_BUNDLE; }
std::string sourceAssetsPath() { return LOOPVIEW_ASSETS; }

App::App(const Options& options) : title_(options.title) {
    // mkdtemp overwrites the six X characters in place, so the string must be writable, and it
    // names the real folder only after the call.
    std::string pattern = (fs::temp_directory_path() / "loopview-e2e-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    bundle_ = root_ + "/bundle";
    // The destructor deletes only root_, so a folder the caller names elsewhere survives for the
    // next launch.
    library_ = options.library.empty() ? root_ + "/library" : options.library;
    xdg_ = options.xdg.empty() ? root_ + "/xdg" : options.xdg;
    const std::string& xdg = xdg_;
    // Later steps edit this copy, never the source bundle. The copies do not overwrite: fs::copy
    // throws if a file from the assets already exists in the bundle's Assets folder.
    fs::copy(options.bundle.empty() ? sourceBundlePath() : options.bundle, bundle_, fs::copy_options::recursive);
    // The button's "backlobby" image is the app's own.
    fs::copy(sourceAssetsPath(), bundle_ + "/Assets", fs::copy_options::recursive);
    if (!options.buttonImage) fs::remove(bundle_ + "/Assets/backlobby.png");
    if (options.config && options.config->empty()) fs::remove(bundle_ + "/config.json");
    else if (options.config) std::ofstream(bundle_ + "/config.json") << *options.config;
    if (!options.scenario.empty()) std::ofstream(bundle_ + "/www/scenario.js") << options.scenario << "\n";
    // These are written after the scenario, so an entry for "scenario.js" replaces its text.
    for (const auto& [path, text] : options.files) {
        fs::create_directories(fs::path(bundle_ + "/www/" + path).parent_path());
        std::ofstream(bundle_ + "/www/" + path) << text;
    }
    fs::create_directories(library_);
    for (const char* dir : {"data", "cache", "config"}) fs::create_directories(xdg + "/" + dir);

    std::vector<std::string> argv{options.program.empty() ? programPath() : options.program};
    if (!options.installedBundle) argv.insert(argv.end(), {"--bundle", bundle_});
    if (!options.defaultLibrary) argv.insert(argv.end(), {"--library", library_});
    if (options.devMode) argv.insert(argv.end(), {"--dev", bundle_ + "/www"});
    argv.insert(argv.end(), options.extraArguments.begin(), options.extraArguments.end());
    std::map<std::string, std::string> environment{
        {"XDG_DATA_HOME", xdg + "/data"},
        {"XDG_CACHE_HOME", xdg + "/cache"},
        {"XDG_CONFIG_HOME", xdg + "/config"},
    };
    // Applied last, so the caller's entries win even over the three XDG folders; xdgDir() still
    // returns xdg_ in that case.
    for (const auto& [name, value] : options.environment) environment[name] = value;
    child_ = std::make_unique<Child>(argv, environment);
}

App::~App() {
    child_.reset();
    // With an error code, a failed removal is ignored instead of throwing out of the destructor,
    // which would end the test program.
    std::error_code ec;
    fs::remove_all(root_, ec);
}

std::optional<std::string> App::waitConsole(const std::string& text, Millis timeout, std::size_t from) {
    return out().waitFor("console: e2e: " + text, timeout, from);
}

int App::port(Millis timeout) {
    auto line = err().waitFor("Server started at http://localhost:", timeout);
    if (!line) return 0;
    std::smatch m;
    if (!std::regex_search(*line, m, std::regex("http://localhost:([0-9]+)/"))) return 0;
    return std::stoi(m[1]);
}

// A failed search is not remembered: it throws after 20 seconds, and the next call searches again.
std::string App::window() {
    // One app runs at a time, so its title finds it.
    if (!window_) window_ = findWindow(title_, 20s);
    if (!window_) throw std::runtime_error("no visible window titled " + title_);
    return *window_;
}

std::optional<Screenshot> App::screenshot() { return Screenshot::of(window()); }

void App::keepScreenshot(const std::string& label) {
    const char* dir = std::getenv("E2E_ARTIFACTS");
    if (!dir || !*dir) return;
    std::optional<Screenshot> shot;
    // A picture is optional, so the exception window() throws when it finds nothing must not reach
    // the test.
    try {
        shot = screenshot();
    } catch (const std::exception&) {
        return; // no window left to take
    }
    if (!shot) return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "e2e";
    fs::create_directories(dir);
    shot->savePng(std::string(dir) + "/" + name + "-" + label + ".png");
}

std::string App::transcript() const {
    return "stdout:\n" + out().text() + "stderr:\n" + err().text();
}

} // namespace e2e

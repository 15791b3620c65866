/*
 * Writes a config.json into a throwaway bundle, resolves the app's options from it and checks
 * which system log lines come out. linesFor carries each case from text to file, from command line
 * to folders, and then through hostOptionsFor under a log capture. SetUp has to run first, because
 * the data home it sets decides the data folder that the expected message names.
 */
#include <gtest/gtest.h>

#include "app/AppIdentity.hpp"
#include "platform/foundation/Log.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace app;

namespace {

namespace fs = std::filesystem;

// A bundle whose config.json holds `text`, and a data home of its own.
class AppIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps two test processes that run at once out of each other's folder.
        root = fs::temp_directory_path() / ("lv-identity-" + std::to_string(::getpid()));
        fs::create_directories(root / "bundle/www");
        setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        fs::remove_all(root);
    }
    std::vector<std::string> linesFor(const std::string& text) {
        std::ofstream(root / "bundle/config.json") << text;
        auto options = parseCommandLine(std::vector<std::string_view>{"--bundle", (root / "bundle").c_str()});
        auto folders = appFolders(*options);
        // Capturing begins only here, so a line logged while parsing or finding the folders would
        // not be counted.
        platform::log::Capture capture;
        hostOptionsFor(*options, folders);
        return capture.systemLines();
    }
    fs::path root;
};

TEST_F(AppIdentityTest, AConfigurationThatDoesNotParseSaysWhereAndWhoTheAppRunsAs) {
    const auto lines = linesFor("{\n  \"app\": {\n    \"id\": \"org.example.Pomodoro\",\n  },\n}\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find((root / "bundle/config.json").string() + " cannot be read ("), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("at line 4, column 3"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("runs as org.loopview.Loopview with the data folder " + (root / "data/org.loopview.Loopview").string()),
              std::string::npos)
        << lines[0];
}

TEST_F(AppIdentityTest, AReadableConfigurationSaysNothing) {
    // Members of the wrong kind are the full load's to report; the identity stands.
    for (const char* text : {R"({"app": {"id": "org.example.Notes"}})", R"({"app": {"id": "org.example.Notes"}, "plugins": 3})"})
        EXPECT_TRUE(linesFor(text).empty()) << text;
}

} // namespace

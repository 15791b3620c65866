// The end-to-end cases need an X display and the tools that drive it; without
// them every case would fail the same way, so say it once and stop.

#include "e2e/App.hpp"
#include "e2e/Process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::cerr << "e2e_tests: no DISPLAY; run it as tests/e2e/with-display " << argv[0] << "\n";
        return 1;
    }
    for (const char* tool : {"xdotool", "import", "convert", "curl"}) {
        if (e2e::run({"sh", "-c", std::string("command -v ") + tool}).status != 0) {
            std::cerr << "e2e_tests: " << tool << " is missing (scripts/install-deps installs it)\n";
            return 1;
        }
    }
    if (!std::filesystem::exists(e2e::programPath())) {
        std::cerr << "e2e_tests: " << e2e::programPath() << " is not built\n";
        return 1;
    }
    return RUN_ALL_TESTS();
}

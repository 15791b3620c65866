// The engine cases drive a real WebKitGTK web view, so they need a display
// (tests/e2e/with-display gives them one).

#include "engine/EngineFixture.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <iostream>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || !gtk_init_check()) {
        std::cerr << "engine_tests: no display; run it as tests/e2e/with-display " << argv[0] << "\n";
        return 1;
    }
    const int status = RUN_ALL_TESTS();
    engine::releaseSessions();
    return status;
}

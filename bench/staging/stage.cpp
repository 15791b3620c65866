// Stages a packaged www folder as a launch does when the content directory
// must be (re)made, and prints the wall time in milliseconds:
//   lv_staging_bench PACKAGED_WWW CONTENT_WWW
#include "app/AppDelegate.hpp"
#include "platform/foundation/FileManager.hpp"

#include <chrono>
#include <cstdio>
#include <memory>

using namespace app;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PACKAGED_WWW CONTENT_WWW\n", argv[0]);
        return 2;
    }
    auto delegate = std::make_shared<AppDelegate>();
    auto fileManager = platform::FileManager::defaultManager();
    const auto start = std::chrono::steady_clock::now();
    delegate->copyBundleWWWFolder(argv[1], argv[2], *fileManager);
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!fileManager->fileExistsAtPath(std::string(argv[2]) + "/version.json")) {
        std::fprintf(stderr, "lv_staging_bench: nothing staged at %s\n", argv[2]);
        return 1;
    }
    std::printf("%.1f\n", took.count());
    return 0;
}

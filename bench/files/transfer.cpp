// lv_files_bench download URL FOLDER NAME   fetches URL to FOLDER/NAME
// lv_files_bench unzip ARCHIVE FOLDER NAME  extracts ARCHIVE into FOLDER/NAME
// as the FileTransfer and Zip services do; prints the seconds taken.
#include "platform/services/transfer/HttpTransfer.hpp"
#include "platform/services/zip/ZipExtract.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

// Exit status is 2 for bad usage, 1 when the folder cannot be opened or the work fails, and 0
// otherwise.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s download URL FOLDER NAME | unzip ARCHIVE FOLDER NAME\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    // O_PATH gives a descriptor that serves for lookups relative to the folder but not for reading
    // it. The folder must exist already, as O_DIRECTORY does not create one.
    platform::FileDescriptor folder(::open(argv[3], O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        std::perror(argv[3]);
        return 1;
    }
    // Started after the folder is open, on a clock that changes to the system time do not move.
    const auto start = std::chrono::steady_clock::now();
    bool ok = false;
    std::string message;
    if (mode == "download") {
        auto downloaded = platform::services::HttpTransfer::download(argv[2], folder.get(), argv[4], {}, nullptr, {});
        ok = downloaded.ok();
        if (!downloaded) message = downloaded.error().localizedDescription();
    } else {
        // Opened with the clock running, so this open is part of the measured time.
        platform::FileDescriptor archive(::open(argv[2], O_RDONLY | O_CLOEXEC));
        auto done = platform::services::extractZip(archive.get(), folder.get(), argv[4], {}, {});
        ok = done.ok();
        if (!done) message = done.error().localizedDescription();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!ok) {
        std::fprintf(stderr, "%s failed: %s\n", mode.c_str(), message.c_str());
        return 1;
    }
    std::printf("%.3f\n", took.count());
    return 0;
}

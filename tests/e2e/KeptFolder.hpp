#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace e2e {

// A temporary folder that outlives single launches of the app (a Library
// kept across runs, say), removed with everything in it at the end of the case.
struct KeptFolder {
    explicit KeptFolder(const std::string& purpose = "kept") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("loopview-e2e-" + purpose + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~KeptFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    KeptFolder(const KeptFolder&) = delete;
    KeptFolder& operator=(const KeptFolder&) = delete;
    std::string path;
};

} // namespace e2e

/*
 * Gives a test a throwaway folder on disk and static helpers to write and read whole files. The
 * constructor creates the folder, operator/ builds plain string paths inside it, and the
 * destructor clears the tree away. The helpers take full paths and are not tied to any one object.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and
        // path_ is taken only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "loopview-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // Read-only folders left by a test would stop the removal.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            // The owner's rights are added before the iterator advances, since advancing is what
            // opens the folder. Links are skipped because permissions() follows them and could
            // change a folder outside the tree.
            if (!it->is_symlink() && it->is_directory()) {
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
            }
        }
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

    // Writes a file, making its folders.
    static void write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    static std::string read(const std::string& path) {
        std::error_code ec;
        auto size = std::filesystem::file_size(path, ec);
        // A missing file reads as an empty string, so a caller cannot tell it from an empty file.
        if (ec) return {};
        std::string text(size, '\0');
        std::ifstream(path, std::ios::binary).read(text.data(), static_cast<std::streamsize>(size));
        return text;
    }

private:
    std::string path_;
};

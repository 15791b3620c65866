// Page-given paths: normalisation never yields a way out, and whatever
// opens below a folder holding links out and in lies inside that folder.
#include "platform/services/files/PathResolution.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {
// Normalises the input as a relative path and, if it is accepted, opens it below a folder full of
// symbolic links. The text is checked first: no empty, "." or ".." segment, and no change when
// normalised again. Then the kernel's own name for the opened descriptor shows where the links
// really led. The tree is built on the first input and shared by later runs, which just open paths
// in it.
struct Tree {
    std::string root;
    int fd = -1;
    Tree() {
        char pattern[] = "/tmp/fuzz-service-path-XXXXXX";
        root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/base/a/b");
        std::filesystem::create_directories(root + "/outside");
        std::filesystem::create_directory_symlink(root + "/outside", root + "/base/out");
        // A relative target counts from the link's own folder: from base/a, two steps up reach the
        // root, so this leads to the outside folder.
        std::filesystem::create_directory_symlink("../../outside", root + "/base/a/rel-out");
        std::filesystem::create_directory_symlink("b", root + "/base/a/in");
        // Absolute: one naming a place inside, one climbing out from the base's own path.
        std::filesystem::create_directory_symlink(root + "/base/a/b", root + "/base/abs-in");
        std::filesystem::create_directory_symlink(root + "/base/..", root + "/base/a/abs-up");
        fd = ::open((root + "/base").c_str(), O_PATH | O_DIRECTORY);
    }
    ~Tree() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Tree tree;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto normal = platform::services::normalizeRelativePath(input, true);
    if (!normal) return 0;
    if (!normal->empty() && (normal->front() == '/' || normal->back() == '/')) std::abort();
    std::string_view rest = *normal;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const auto name = rest.substr(0, slash);
        if (name.empty() || name == "." || name == "..") std::abort();
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    // Both sides are optionals, so a refusal of the already normalised path aborts as well.
    if (platform::services::normalizeRelativePath(*normal, true) != normal) std::abort();
    const int fd = platform::services::openBelow(tree.fd, *normal, O_PATH);
    // A negative result is an accepted outcome, since most inputs name nothing in the tree.
    if (fd >= 0) {
        char where[4096] = {};
        const auto link = "/proc/self/fd/" + std::to_string(fd);
        // readlink adds no terminator, so the length comes from its result. If it fails, the name
        // stays empty and the check below aborts.
        const ssize_t n = ::readlink(link.c_str(), where, sizeof where - 1);
        const std::string opened(where, n > 0 ? static_cast<std::size_t>(n) : 0);
        const std::string base = tree.root + "/base";
        // The added slash keeps a sibling such as "/base2" from passing as inside; the folder
        // itself is matched by the equality.
        if (opened != base && opened.rfind(base + "/", 0) != 0) std::abort();
        ::close(fd);
    }
    return 0;
}

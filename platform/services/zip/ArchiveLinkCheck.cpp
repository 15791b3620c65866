#include "platform/services/zip/ArchiveLinkCheck.hpp"

#include "platform/services/files/PathResolution.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace platform::services {

namespace {
constexpr int kMaxLinkHops = 40;  // as the kernel's own limit

struct Position {
    std::vector<std::string> folders;  // real folders from the root down
    std::size_t unknown = 0;           // names below them not on disk (yet)

    std::string path() const {
        std::string out = ".";
        for (const auto& name : folders) out.append("/").append(name);
        return out;
    }
};

bool walk(int root, Position& at, std::string_view text, int& hops) {
    if (text.empty() || text.front() == '/' || text.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string name(text.substr(start, end - start));
        start = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            // Above a name that is not there yet the way back is not known.
            if (at.unknown > 0 || at.folders.empty()) return false;
            at.folders.pop_back();
            continue;
        }
        if (at.unknown > 0 || name.size() > kMaxNameBytes) {
            ++at.unknown;
            continue;
        }
        const std::string here = at.path() + "/" + name;
        struct stat st {};
        if (::fstatat(root, here.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ++at.unknown;
        } else if (S_ISLNK(st.st_mode)) {
            if (++hops > kMaxLinkHops) return false;
            std::string link(kMaxPathBytes + 1, '\0');
            const ssize_t n = ::readlinkat(root, here.c_str(), link.data(), link.size());
            if (n <= 0 || static_cast<std::size_t>(n) > kMaxPathBytes) return false;
            link.resize(static_cast<std::size_t>(n));
            if (!walk(root, at, link, hops)) return false;
        } else if (S_ISDIR(st.st_mode)) {
            at.folders.push_back(name);
        } else {
            ++at.unknown;
        }
    }
    return true;
}
} // namespace

bool linkResolvesInside(int root, std::string_view entryPath, std::string_view target) {
    Position at;
    int hops = 0;
    const auto slash = entryPath.rfind('/');
    // The link lands in the folder its entry's path leads to, links included.
    if (slash != std::string_view::npos && !walk(root, at, entryPath.substr(0, slash), hops)) return false;
    return walk(root, at, target, hops);
}

} // namespace platform::services

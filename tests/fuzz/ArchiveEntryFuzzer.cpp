// Archive entry names and link texts: an accepted name is a plain relative
// path, and an accepted link, joined to its folder, never climbs out.
#include "platform/services/zip/ArchiveEntryName.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // "name\nlink text"
    const auto split = input.find('\n');
    const std::string_view name = input.substr(0, split);
    const std::string_view target = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const auto path = platform::services::archiveEntryPath(name);
    if (!path) return 0;
    if (path->empty() || path->front() == '/' || path->find('\\') != std::string::npos) std::abort();
    for (const auto& part : std::filesystem::path(*path))
        if (part == ".." || part == "." || part.empty()) std::abort();
    if (target.find('\0') != std::string_view::npos) return 0;
    if (platform::services::linkStaysInside(*path, target)) {
        std::string slashed(target);
        for (char& c : slashed)
            if (c == '\\') c = '/';
        const auto joined = (std::filesystem::path(*path).parent_path() / slashed).lexically_normal();
        if (joined.is_absolute() || (!joined.empty() && *joined.begin() == "..")) std::abort();
    }
    return 0;
}

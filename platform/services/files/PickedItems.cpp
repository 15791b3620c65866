/*
 * Remembers which absolute paths were chosen and turns a requested path into a root folder and a
 * path relative to it, or into nothing. Both add and locate bring paths into the same normal form
 * first, so plain string comparison is enough. One mutex guards the list, which is kept from
 * oldest to newest.
 */
#include "platform/services/files/PickedItems.hpp"

#include "platform/services/files/PathResolution.hpp"

#include <algorithm>

namespace platform::services {

namespace {
// "/a//b/./c/" as "/a/b/c"; nullopt for a relative path or one with "..".
std::optional<std::string> normalizeAbsolute(const std::string& path) {
    if (path.empty() || path.front() != '/') return std::nullopt;
    // normalizeRelativePath refuses a leading '/', so the leading ones are skipped first; "///"
    // leaves nothing and becomes "/".
    auto inner = normalizeRelativePath(std::string_view(path).substr(path.find_first_not_of('/') == std::string::npos
                                                                         ? path.size()
                                                                         : path.find_first_not_of('/')),
                                       true);
    if (!inner) return std::nullopt;
    return "/" + *inner;
}
} // namespace

PickedItems& PickedItems::shared() {
    static PickedItems items;
    return items;
}

void PickedItems::add(const std::string& path, bool folder) {
    auto normal = normalizeAbsolute(path);
    if (!normal || *normal == "/") return;  // the whole file system is not one item
    std::lock_guard lock(mutex_);
    // A path picked again moves to the back with its new folder flag, so each path is stored once.
    std::erase_if(items_, [&](const Item& item) { return item.path == *normal; });
    items_.push_back({*normal, folder});
    while (items_.size() > kMaxItems) items_.pop_front();
}

std::optional<PickedItems::Place> PickedItems::locate(const std::string& path) const {
    auto normal = normalizeAbsolute(path);
    if (!normal) return std::nullopt;
    std::lock_guard lock(mutex_);
    // The latest choice first: a file picked again as a folder's content or on its own.
    for (auto item = items_.rbegin(); item != items_.rend(); ++item) {
        const std::string& picked = item->path;
        if (*normal == picked) {
            if (item->folder) return Place{picked, ""};
            // For "/home/a.txt" this gives "/home" and "a.txt"; for "/a.txt" the slash is at 0 and
            // the root is "/".
            const auto slash = picked.rfind('/');
            return Place{slash == 0 ? "/" : picked.substr(0, slash), picked.substr(slash + 1)};
        }
        // The '/' test keeps "/a/bc" from counting as below "/a/b".
        if (item->folder && normal->size() > picked.size() && normal->compare(0, picked.size(), picked) == 0 &&
            (*normal)[picked.size()] == '/')
            return Place{picked, normal->substr(picked.size() + 1)};
    }
    return std::nullopt;
}

void PickedItems::clear() {
    std::lock_guard lock(mutex_);
    items_.clear();
}

} // namespace platform::services

#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace platform::services {

// The files and folders the user chose for the page this run (in a file
// dialog, or by dropping them on the view): the "picked" base of the file
// services reaches these and nothing else. A picked file is reachable by its
// own path only; a picked folder also by paths below it, resolved below the
// folder itself (a link there that leads out of it is refused, as in any base).
class PickedItems {
public:
    static constexpr std::size_t kMaxItems = 4096;  // the oldest go first beyond this

    // Where a page's path lies: `relative` (normalised, "" for a picked folder
    // itself) below the folder `root`.
    struct Place {
        std::string root;
        std::string relative;
        bool operator==(const Place&) const = default;
    };

    static PickedItems& shared();

    // `path`: absolute, as the chooser or the drop named it.
    void add(const std::string& path, bool folder);
    // Nullopt unless `path` is a picked item or lies below a picked folder
    // (no "..", no NUL; repeated or trailing '/' and "." names drop out).
    std::optional<Place> locate(const std::string& path) const;
    void clear();

private:
    struct Item {
        std::string path;
        bool folder = false;
    };
    mutable std::mutex mutex_;
    std::deque<Item> items_;
};

} // namespace platform::services

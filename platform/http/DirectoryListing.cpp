/*
 * Builds an HTML page of links to the regular files and folders of an open directory. Entries are
 * read and filtered, given their sort keys, sorted, and then written out as a list. An empty
 * directory still gives a page, while no result means that the directory could not be read as a
 * stream.
 */
#include "platform/http/DirectoryListing.hpp"

#include "platform/foundation/HtmlEscape.hpp"

#include <glib.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace platform::http {
namespace {

struct Entry {
    std::string name;
    bool isDirectory;
    std::string foldedKey;  // case-insensitive order first
    std::string exactKey;   // then the names' own order, so the result is stable
};

// Takes ownership of a GLib string: copies it, then frees it. Null gives an empty string.
std::string takeGString(gchar* text) {
    std::string out = text != nullptr ? text : "";
    g_free(text);
    return out;
}

// GLib's file-name collation puts digits in order by value; folding case
// first makes the order case-insensitive whatever the process locale is.
std::string collationKey(const std::string& name) {
    return takeGString(g_utf8_collate_key_for_filename(name.c_str(), static_cast<gssize>(name.size())));
}

} // namespace

std::optional<std::string> directoryListingPage(int directoryFd) {
    // closedir also closes the stream's descriptor, so the stream gets a duplicate and the caller
    // keeps its own.
    int own = ::fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) return std::nullopt;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(own), ::closedir);
    // fdopendir takes over the descriptor only when it succeeds.
    if (!dir) {
        ::close(own);
        return std::nullopt;
    }

    std::vector<Entry> entries;
    while (dirent* item = ::readdir(dir.get())) {
        std::string name = item->d_name;
        if (name.empty() || name.front() == '.') continue;
        // A name that is not UTF-8 can be neither shown nor asked for.
        if (!g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) continue;
        struct stat st {};
        // Links are not followed, so they fail the type check below. An entry deleted since it was
        // read is skipped.
        if (::fstatat(::dirfd(dir.get()), item->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        gchar* folded = g_utf8_casefold(name.c_str(), static_cast<gssize>(name.size()));
        std::string foldedName = takeGString(folded);
        entries.push_back({name, S_ISDIR(st.st_mode), collationKey(foldedName), collationKey(name)});
    }
    // "a2" comes before "A10", as 2 is less than 10 and case is folded. "README" and "readme"
    // share a folded key, so the exact key decides.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.foldedKey != b.foldedKey) return a.foldedKey < b.foldedKey;
        if (a.exactKey != b.exactKey) return a.exactKey < b.exactKey;
        return a.name < b.name;
    });

    std::string page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n<ul>\n";
    for (const auto& entry : entries) {
        // The link is percent-encoded and the label HTML-escaped: "a b" links to "a%20b". The
        // folder's slash is added afterwards, or it would be encoded too.
        std::string escaped = takeGString(g_uri_escape_string(entry.name.c_str(), nullptr, FALSE));
        std::string shown = platform::escapeHtml(entry.name);
        const char* slash = entry.isDirectory ? "/" : "";
        page += "<li><a href=\"" + escaped + slash + "\">" + shown + slash + "</a></li>\n";
    }
    page += "</ul>\n</body></html>\n";
    return page;
}

} // namespace platform::http

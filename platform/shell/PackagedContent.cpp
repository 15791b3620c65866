/*
 * Maps names of packaged web pages to file: URLs and recognises such URLs again. Both directions
 * build on packagedContentDirectory and on normalised, so they compare paths in the same form.
 */
#include "platform/shell/PackagedContent.hpp"

#include "platform/foundation/FileManager.hpp"
#include "platform/foundation/Paths.hpp"

#include <boost/url/url.hpp>

#include <filesystem>
#include <system_error>

namespace platform::shell {
namespace {

// Works on the text alone and does not consult the disk: /a/b/../c/ becomes /a/c. A lone / is
// kept.
std::string normalised(const std::string& path) {
    auto text = std::filesystem::path(path).lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

} // namespace

std::string packagedContentDirectory(const std::string& resources) {
    return appendingPathComponent(resources, kPackagedContentFolder);
}

std::optional<Url> packagedFileURL(const std::string& resources, const std::string& page) {
    auto cut = page.find_first_of("?#");
    std::string relative = page.substr(0, cut);
    std::string path = appendingPathComponent(packagedContentDirectory(resources), relative);
    bool isDirectory = false;
    if (relative.empty() || !FileManager::defaultManager()->fileExistsAtPath(path, isDirectory) || isDirectory)
        return std::nullopt;

    boost::urls::url url;
    url.set_scheme("file");
    url.set_encoded_host("");
    url.set_path(normalised(path));
    if (cut != std::string::npos) {
        std::string suffix = page.substr(cut);
        auto hash = suffix.find('#');
        // For a.html?x=1#top the suffix is ?x=1#top and hash is 4, so the query is the 3
        // characters x=1. In a.html#a?b the question mark belongs to the fragment.
        std::string query = suffix[0] == '?' ? suffix.substr(1, hash == std::string::npos ? std::string::npos : hash - 1) : "";
        bool hasQuery = suffix[0] == '?';
        // Written as the page names them when that is valid, else escaped.
        try {
            if (hasQuery) url.set_encoded_query(query);
        } catch (const std::exception&) {
            url.set_query(query);
        }
        if (hash != std::string::npos) {
            std::string fragment = suffix.substr(hash + 1);
            try {
                url.set_encoded_fragment(fragment);
            } catch (const std::exception&) {
                url.set_fragment(fragment);
            }
        }
    }
    return Url(std::move(url));
}

bool isPackagedContentURL(const std::string& resources, const Url& url) {
    if (!url.isFile()) return false;
    auto host = url.host();
    if (host && *host != "localhost") return false;
    std::string directory = normalised(packagedContentDirectory(resources));
    std::string path = normalised(url.path());
    return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
           path[directory.size()] == '/';
}

} // namespace platform::shell

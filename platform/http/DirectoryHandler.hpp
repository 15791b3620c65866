#pragma once

#include "platform/foundation/BeneathOpen.hpp"
#include "platform/foundation/Result.hpp"
#include "platform/http/NavigationRules.hpp"
#include "platform/http/Response.hpp"

#include <boost/beast/http/message.hpp>

#include <sys/stat.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

namespace platform::http {

using RequestHead = boost::beast::http::request_header<>;

// Serves the files of one folder under a base path. Pure apart from reading
// the file system: a request head in, a response description out.
class DirectoryHandler {
public:
    DirectoryHandler(std::string basePath, std::string directoryPath, std::string indexFilename, int cacheAge,
                     bool allowRangeRequests);

    const std::string& basePath() const { return basePath_; }
    // The fallback and folder redirects (off unless set); a fallback that
    // would name nothing inside the folder is dropped.
    void setRules(ServingRules rules);
    const ServingRules& rules() const { return rules_; }
    bool takesPath(std::string_view decodedPath) const;

    // decodedPath: the percent-decoded request path, which takesPath accepted.
    Response respond(const RequestHead& request, std::string_view decodedPath) const;

    // Whether openat2(2) is tried (on by default, off once the kernel refuses
    // it). Tests switch it off to cover the realpath(3) way as well.
    static void setBeneathOpenEnabled(bool enabled) { beneathOpenUsable().store(enabled); }

    // A developer's folder holds secrets beside the pages (.env, .git/):
    // when set, an item with a name beginning with "." anywhere on its path,
    // asked for or reached through a link, answers 404.
    void setHidesDotNames(bool hides) { hidesDotNames_ = hides; }

private:
    // An opened item of the folder with its status.
    struct Item {
        FileDescriptor fd;
        struct stat st {};
    };
    // Opens a regular file or folder at relative (normalised) inside the
    // folder, never through a symbolic link at the last component and never
    // outside the folder. The error's code is the errno of the step that
    // failed, or ENOENT for an item that is not served (outside, a link, a device).
    Result<Item> openInside(const std::string& relative) const;
    // An O_PATH descriptor of the folder, kept per thread; -1 with errno set
    // when it cannot be opened.
    int folderDescriptor() const;

    Response fileAnswer(const RequestHead& request, Item item, std::string_view name, bool isIndex) const;
    Response listingAnswer(const RequestHead& request, int directoryFd) const;
    // The fallback file for a navigation to nothing; absent when there is no
    // fallback, the request is not a navigation or the file is not there.
    std::optional<Response> fallbackAnswer(const RequestHead& request, std::string_view decodedPath) const;
    bool insideDirectory(const std::string& resolved) const;
    bool isHiddenItem(int itemFd) const;
    const std::string& cacheControl() const { return cacheControl_; }

    std::string basePath_;
    std::string directoryPath_;
    std::string indexFilename_;
    int cacheAge_;
    bool allowRangeRequests_;
    std::string cacheControl_;  // the same for every answer, made once
    ServingRules rules_;
    bool hidesDotNames_ = false;
};

} // namespace platform::http

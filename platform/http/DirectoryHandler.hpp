#pragma once

#include "platform/http/Response.hpp"

#include <boost/beast/http/message.hpp>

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
    bool takesPath(std::string_view decodedPath) const;

    // decodedPath: the percent-decoded request path, which takesPath accepted.
    Response respond(const RequestHead& request, std::string_view decodedPath) const;

private:
    Response fileAnswer(const RequestHead& request, const std::string& path, bool isIndex) const;
    Response listingAnswer(const RequestHead& request, const std::string& path) const;
    bool insideDirectory(const std::string& resolved) const;
    std::string cacheControl() const;

    std::string basePath_;
    std::string directoryPath_;
    std::string indexFilename_;
    int cacheAge_;
    bool allowRangeRequests_;
};

} // namespace platform::http

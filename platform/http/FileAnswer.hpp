#pragma once

#include "platform/foundation/FileDescriptor.hpp"
#include "platform/http/RangeHeader.hpp"
#include "platform/http/Response.hpp"

#include <boost/beast/http/message.hpp>

#include <sys/stat.h>

#include <cstdint>
#include <ctime>
#include <string_view>

// The answer for one regular file, in three steps that each stand alone:
// the conditional step (is the client's copy current?), the range step
// (which bytes?) and the answer itself. DirectoryHandler runs them in turn.
namespace platform::http {

using RequestHead = boost::beast::http::request_header<>;

// What tells a client one version of a file from another: the ETag, made
// of inode, seconds and nanoseconds of the modification time ("%llu/%li/%li",
// without quotation marks), and the modification time in whole seconds, as
// Last-Modified carries it.
struct FileValidators {
    static FileValidators of(const struct stat& st);
    std::string_view etag() const { return {etag_, etagLength_}; }
    std::time_t modified = 0;

private:
    char etag_[64] = {};
    std::size_t etagLength_ = 0;
};

// True when the answer is 304. If-None-Match, when the request has it,
// alone decides: the ETag or "*" matches. If-Modified-Since counts only
// without it: a date not earlier than the file's.
bool isNotModified(const RequestHead& request, const FileValidators& file);

// The bytes to send. No usable Range header: the whole file. An If-Range
// that does not match this version (its ETag, or exactly its modification
// time as an HTTP date) asks for the whole file too, so a resumed download
// never joins bytes of two versions.
struct RangeChoice {
    enum class Kind { Whole, Part, PastEnd };
    Kind kind = Kind::Whole;
    FileSlice slice{0, 0};
};
RangeChoice chooseRange(const RequestHead& request, const FileValidators& file, std::uint64_t size);

// 200 with the whole file or 206 with range.slice (headers alone for HEAD).
struct FileAnswerSettings {
    std::string_view mediaType;
    std::string_view cacheControl;
    bool acceptRanges = false;
};
Response fileResponse(const RequestHead& request, FileDescriptor file, std::uint64_t size,
                      const FileValidators& validators, const RangeChoice& range, const FileAnswerSettings& settings);

// 304 without a body, carrying the validators.
Response notModifiedResponse(const FileValidators& validators);

} // namespace platform::http

/*
 * Turns a file's stat data and the request's conditional headers into a 200, 206 or 304 answer.
 * FileValidators::of comes first, since the later steps compare against its ETag and time or send
 * them. isNotModified and chooseRange only read the request and return a verdict;
 * notModifiedResponse or fileResponse then builds the answer. The caller has to handle a PastEnd
 * verdict itself, because fileResponse answers 200 for every kind but Part.
 */
#include "platform/http/FileAnswer.hpp"

#include "platform/http/HttpDate.hpp"

#include <charconv>
#include <cstdio>
#include <string>

namespace platform::http {
namespace bhttp = boost::beast::http;
namespace {

std::string_view view(boost::beast::string_view text) { return {text.data(), text.size()}; }

// Most answers are for the same few files: the last text is kept per thread.
const std::string& lastModifiedText(std::time_t modified) {
    // Being per thread, the cache needs no lock. The returned reference holds its text only until
    // the same thread asks for another time.
    thread_local std::time_t formattedTime = -1;
    thread_local std::string formatted;
    // -1 is also a real time, one second before the epoch, so the empty check makes sure the first
    // call formats.
    if (modified != formattedTime || formatted.empty()) {
        formatted = formatHttpDate(modified);
        formattedTime = modified;
    }
    return formatted;
}

} // namespace

// Without printf's cost: this runs for every file answer.
FileValidators FileValidators::of(const struct stat& st) {
    // The widest result is three numbers of 20 characters and two slashes, 62 of the 64 bytes, so
    // no to_chars call runs out of room. Inode 42 changed at 1700000000 s and 5 ns gives
    // 42/1700000000/5.
    FileValidators v;
    char* end = v.etag_ + sizeof v.etag_;
    char* at = std::to_chars(v.etag_, end, static_cast<unsigned long long>(st.st_ino)).ptr;
    *at++ = '/';
    at = std::to_chars(at, end, static_cast<long>(st.st_mtim.tv_sec)).ptr;
    *at++ = '/';
    at = std::to_chars(at, end, static_cast<long>(st.st_mtim.tv_nsec)).ptr;
    v.etagLength_ = static_cast<std::size_t>(at - v.etag_);
    v.modified = st.st_mtim.tv_sec;
    return v;
}

bool isNotModified(const RequestHead& request, const FileValidators& file) {
    if (auto inm = request.find(bhttp::field::if_none_match); inm != request.end()) {
        return view(inm->value()) == file.etag() || view(inm->value()) == "*";
    }
    if (auto ims = request.find(bhttp::field::if_modified_since); ims != request.end()) {
        // HTTP dates carry whole seconds, so the file's time is compared in seconds.
        auto since = parseHttpDate(view(ims->value()));
        // A date that does not parse proves nothing, so the client gets the full answer.
        return since && *since >= file.modified;
    }
    return false;
}

RangeChoice chooseRange(const RequestHead& request, const FileValidators& file, std::uint64_t size) {
    auto rangeHeader = request.find(bhttp::field::range);
    if (rangeHeader == request.end()) return {};
    if (auto ifRange = request.find(bhttp::field::if_range); ifRange != request.end()) {
        const std::string_view value = view(ifRange->value());
        const auto date = parseHttpDate(value);
        // An ETag is never taken for a date: it starts with a digit, and every date form starts
        // with a day name.
        const bool current = date ? *date == file.modified : value == file.etag();
        if (!current) return {};
    }
    auto range = parseRangeHeader(view(rangeHeader->value()));
    if (!range) return {};
    auto slice = fitRange(*range, size);
    // The header was well formed but selects no byte of this file, which is not the same as having
    // no usable range.
    if (!slice) return {RangeChoice::Kind::PastEnd, {0, 0}};
    return {RangeChoice::Kind::Part, *slice};
}

Response fileResponse(const RequestHead& request, FileDescriptor file, std::uint64_t size,
                      const FileValidators& validators, const RangeChoice& range, const FileAnswerSettings& settings) {
    const bool part = range.kind == RangeChoice::Kind::Part;
    Response response;
    response.status = part ? bhttp::status::partial_content : bhttp::status::ok;
    response.fileOffset = part ? range.slice.offset : 0;
    response.fileLength = part ? range.slice.length : size;
    // A fresh answer has each field once: insert spares set's search for one to replace.
    response.headers.insert(bhttp::field::content_type, settings.mediaType);
    // HEAD gets the length that GET would send, although no body follows.
    response.headers.insert(bhttp::field::content_length, std::to_string(response.fileLength));
    response.headers.insert(bhttp::field::etag, validators.etag());
    response.headers.insert(bhttp::field::last_modified, lastModifiedText(validators.modified));
    response.headers.insert(bhttp::field::cache_control, settings.cacheControl);
    if (settings.acceptRanges) response.headers.insert(bhttp::field::accept_ranges, "bytes");
    if (part) {
        // The last position is inclusive, hence the - 1: offset 100 and length 50 of 1000 bytes
        // give "bytes 100-149/1000". A Part slice must hold at least one byte, or the subtraction
        // would go below its offset.
        char contentRange[96];
        std::snprintf(contentRange, sizeof contentRange, "bytes %lu-%lu/%lu",
                      static_cast<unsigned long>(range.slice.offset),
                      static_cast<unsigned long>(range.slice.offset + range.slice.length - 1),
                      static_cast<unsigned long>(size));
        response.headers.insert(bhttp::field::content_range, contentRange);
    }
    response.sendBody = request.method() != bhttp::verb::head;
    // For HEAD the descriptor is not moved into the response and ends with the parameter.
    if (response.sendBody) response.file = std::move(file);
    return response;
}

Response notModifiedResponse(const FileValidators& validators) {
    Response response = statusOnly(bhttp::status::not_modified);
    // Unlike insert, set leaves one field of each name, whatever statusOnly has put there.
    response.headers.set(bhttp::field::etag, validators.etag());
    response.headers.set(bhttp::field::last_modified, lastModifiedText(validators.modified));
    return response;
}

} // namespace platform::http

#include "platform/http/DirectoryHandler.hpp"

#include "platform/http/DirectoryListing.hpp"
#include "platform/http/HttpDate.hpp"
#include "platform/http/MediaType.hpp"
#include "platform/http/RangeHeader.hpp"
#include "platform/http/RequestPath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

namespace platform::http {
namespace bhttp = boost::beast::http;
namespace {

std::optional<std::string> resolvedPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

std::string_view view(boost::beast::string_view text) { return {text.data(), text.size()}; }

// Errors that say the item is not there or may not be had: 404. Anything else
// (out of descriptors or memory, an I/O error) may pass, and the item may
// well exist: 503, so that a client does not take it as missing.
bool isNotThere(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case EXDEV:
    case EACCES:
    case EPERM:
    case ENAMETOOLONG:
    case ENXIO:
    case ENODEV:
        return true;
    default:
        return false;
    }
}

Response failureAnswer(int error) {
    return statusOnly(isNotThere(error) ? bhttp::status::not_found : bhttp::status::service_unavailable);
}

} // namespace

DirectoryHandler::DirectoryHandler(std::string basePath, std::string directoryPath, std::string indexFilename,
                                   int cacheAge, bool allowRangeRequests)
    : basePath_(std::move(basePath)),
      directoryPath_(std::move(directoryPath)),
      indexFilename_(std::move(indexFilename)),
      cacheAge_(cacheAge),
      allowRangeRequests_(allowRangeRequests),
      cacheControl_(cacheAge_ > 0 ? "max-age=" + std::to_string(cacheAge_) + ", public" : "no-cache") {
    while (directoryPath_.size() > 1 && directoryPath_.back() == '/') directoryPath_.pop_back();
}

bool DirectoryHandler::takesPath(std::string_view decodedPath) const {
    return decodedPath.substr(0, basePath_.size()) == basePath_;
}


// The lexical normalisation keeps ".." from climbing out; a symbolic link to
// a folder in the middle of the path could still lead elsewhere, so the
// resolved path must lie inside the resolved content folder as well.
bool DirectoryHandler::insideDirectory(const std::string& resolved) const {
    auto root = resolvedPath(directoryPath_);
    if (!root) return false;
    if (resolved == *root) return true;
    std::string prefix = *root == "/" ? *root : *root + "/";
    return resolved.compare(0, prefix.size(), prefix) == 0;
}

// openat2(2) with RESOLVE_BENEATH resolves in one call and fails when the
// path would leave the folder, symbolic links in the middle included. Where
// the kernel or a sandbox lacks it, the path is resolved with realpath(3)
// and compared with the resolved folder instead.
std::optional<DirectoryHandler::Item> DirectoryHandler::openInside(const std::string& relative, int& error) const {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    auto failed = [&error](int code) -> std::optional<Item> {
        error = code;
        return std::nullopt;
    };
    Item item;
    if (relative.empty()) {
        item.fd = FileDescriptor(::open(directoryPath_.c_str(), kFlags));
    } else if (openat2Usable().load(std::memory_order_relaxed)) {
        int root = folderDescriptor();
        if (root < 0) return failed(errno);
        open_how how{};
        how.flags = kFlags;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        item.fd = FileDescriptor(static_cast<int>(::syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how)));
        if (!item.fd && (errno == ENOSYS || errno == EPERM)) {
            openat2Usable().store(false, std::memory_order_relaxed);
            return openInside(relative, error);
        }
    } else {
        std::string path = directoryPath_ + "/" + relative;
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return failed(errno);
        if (S_ISLNK(st.st_mode)) return failed(ENOENT);
        auto resolved = resolvedPath(path);
        if (!resolved) return failed(errno);
        if (!insideDirectory(*resolved)) return failed(ENOENT);
        item.fd = FileDescriptor(::open(resolved->c_str(), kFlags));
    }
    if (!item.fd || ::fstat(item.fd.get(), &item.st) != 0) return failed(errno);
    if (!S_ISDIR(item.st.st_mode) && !S_ISREG(item.st.st_mode)) return failed(ENOENT);
    return item;
}

// Opening and closing the folder around each openat2 are two of the dozen
// system calls of a small answer. The descriptor is kept per io thread
// instead (no lock, no sharing) and opened again once it is a second old,
// so a folder replaced on disk (a new staging renames it into place) is
// served within a second, as a fresh open per request would serve it.
int DirectoryHandler::folderDescriptor() const {
    struct Cached {
        std::string path;
        FileDescriptor fd;
        std::time_t opened = -1;
    };
    thread_local Cached cached;
    const std::time_t now = currentSecond();
    if (cached.fd && cached.opened == now && cached.path == directoryPath_) return cached.fd.get();
    FileDescriptor fresh(::open(directoryPath_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fresh) {
        const int error = errno;
        cached.fd.reset();
        errno = error;
        return -1;
    }
    cached.fd = std::move(fresh);
    cached.path = directoryPath_;
    cached.opened = now;
    return cached.fd.get();
}

std::atomic<bool>& DirectoryHandler::openat2Usable() {
    static std::atomic<bool> usable{true};
    return usable;
}

Response DirectoryHandler::respond(const RequestHead& request, std::string_view decodedPath) const {
    std::string relative = normalizePath(decodedPath.substr(basePath_.size()));
    int error = 0;
    auto item = openInside(relative, error);
    if (!item) return failureAnswer(error);

    if (S_ISDIR(item->st.st_mode)) {
        // The index file is one name inside this folder; O_NOFOLLOW keeps a
        // symbolic link there from counting as a regular file.
        if (!indexFilename_.empty() && indexFilename_.find('/') == std::string::npos) {
            Item index;
            index.fd = FileDescriptor(::openat(item->fd.get(), indexFilename_.c_str(),
                                               O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            if (index.fd && ::fstat(index.fd.get(), &index.st) == 0 && S_ISREG(index.st.st_mode)) {
                return fileAnswer(request, std::move(index), indexFilename_, true);
            }
            // A listing in place of an index file that is there: no answer at all is better.
            if (!index.fd && !isNotThere(errno)) return statusOnly(bhttp::status::service_unavailable);
        }
        return listingAnswer(request, item->fd.get());
    }
    return fileAnswer(request, std::move(*item), relative, false);
}

Response DirectoryHandler::listingAnswer(const RequestHead& request, int directoryFd) const {
    auto page = directoryListingPage(directoryFd);
    if (!page) return statusOnly(bhttp::status::not_found);
    Response response;
    response.headers.set(bhttp::field::content_type, "text/html; charset=utf-8");
    response.headers.set(bhttp::field::content_length, std::to_string(page->size()));
    response.headers.set(bhttp::field::cache_control, cacheControl());
    response.body = std::move(*page);
    response.sendBody = request.method() != bhttp::verb::head;
    return response;
}

Response DirectoryHandler::fileAnswer(const RequestHead& request, Item item, std::string_view name,
                                      bool isIndex) const {
    const struct stat& st = item.st;
    const auto size = static_cast<std::uint64_t>(st.st_size);

    std::optional<FileSlice> slice;
    if (allowRangeRequests_ && !isIndex) {
        auto rangeHeader = request.find(bhttp::field::range);
        if (rangeHeader != request.end()) {
            if (auto range = parseRangeHeader(view(rangeHeader->value()))) {
                slice = fitRange(*range, size);
                // A range past the end is answered 404, not 416: that is what the
                // web view has been served all along.
                if (!slice) return statusOnly(bhttp::status::not_found);
            }
        }
    }

    // "%llu/%li/%li" of inode, seconds and nanoseconds, without printf's cost.
    char etag[96];
    {
        char* at = std::to_chars(etag, etag + 32, static_cast<unsigned long long>(st.st_ino)).ptr;
        *at++ = '/';
        at = std::to_chars(at, at + 24, static_cast<long>(st.st_mtim.tv_sec)).ptr;
        *at++ = '/';
        at = std::to_chars(at, at + 24, static_cast<long>(st.st_mtim.tv_nsec)).ptr;
        *at = '\0';
    }
    // Most answers are for the same few files: the last text is kept per thread.
    thread_local std::time_t formattedTime = -1;
    thread_local std::string formatted;
    if (st.st_mtim.tv_sec != formattedTime || formatted.empty()) {
        formatted = formatHttpDate(st.st_mtim.tv_sec);
        formattedTime = st.st_mtim.tv_sec;
    }
    const std::string& lastModified = formatted;

    bool notModified = false;
    if (auto inm = request.find(bhttp::field::if_none_match); inm != request.end()) {
        notModified = view(inm->value()) == etag || view(inm->value()) == "*";
    }
    if (auto ims = request.find(bhttp::field::if_modified_since); !notModified && ims != request.end()) {
        // HTTP dates carry whole seconds, so the file's time is compared in seconds.
        auto since = parseHttpDate(view(ims->value()));
        notModified = since && *since >= st.st_mtim.tv_sec;
    }
    if (notModified) {
        Response response = statusOnly(bhttp::status::not_modified);
        response.headers.set(bhttp::field::etag, etag);
        response.headers.set(bhttp::field::last_modified, lastModified);
        return response;
    }

    Response response;
    response.status = slice ? bhttp::status::partial_content : bhttp::status::ok;
    response.fileOffset = slice ? slice->offset : 0;
    response.fileLength = slice ? slice->length : size;
    // A fresh answer has each field once: insert spares set's search for one to replace.
    response.headers.insert(bhttp::field::content_type, mediaTypeForFileName(name));
    response.headers.insert(bhttp::field::content_length, std::to_string(response.fileLength));
    response.headers.insert(bhttp::field::etag, etag);
    response.headers.insert(bhttp::field::last_modified, lastModified);
    response.headers.insert(bhttp::field::cache_control, isIndex ? std::string_view("no-cache") : std::string_view(cacheControl()));
    if (!isIndex && allowRangeRequests_) response.headers.insert(bhttp::field::accept_ranges, "bytes");
    if (slice) {
        char contentRange[96];
        std::snprintf(contentRange, sizeof contentRange, "bytes %lu-%lu/%lu", static_cast<unsigned long>(slice->offset),
                      static_cast<unsigned long>(slice->offset + slice->length - 1), static_cast<unsigned long>(size));
        response.headers.insert(bhttp::field::content_range, contentRange);
    }
    response.sendBody = request.method() != bhttp::verb::head;
    if (response.sendBody) response.file = std::move(item.fd);
    return response;
}

} // namespace platform::http

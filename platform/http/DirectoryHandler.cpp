#include "platform/http/DirectoryHandler.hpp"

#include "platform/foundation/BeneathOpen.hpp"
#include "platform/http/DirectoryListing.hpp"
#include "platform/http/FileAnswer.hpp"
#include "platform/http/HttpDate.hpp"
#include "platform/http/MediaType.hpp"
#include "platform/http/RequestPath.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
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

bool hasDotSegment(std::string_view path) {
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        if (slash > at && path[at] == '.') return true;
        at = slash + 1;
    }
    return false;
}

// Where an open descriptor really is, links resolved; empty when unknown.
std::string openedPath(int fd) {
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
    return std::string(buffer, static_cast<std::size_t>(length));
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

void DirectoryHandler::setRules(ServingRules rules) {
    rules.fallback = fallbackFileName(rules.fallback).value_or(std::string());
    rules_ = std::move(rules);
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
Result<DirectoryHandler::Item> DirectoryHandler::openInside(const std::string& relative) const {
    constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // No text: only the code is read, and this runs for every missing file.
    auto failed = [](int code) { return Error("POSIX", code, std::string()); };
    Item item;
    if (relative.empty()) {
        item.fd = FileDescriptor(::open(directoryPath_.c_str(), kFlags));
    } else if (beneathOpenUsable().load(std::memory_order_relaxed)) {
        int root = folderDescriptor();
        if (root < 0) return failed(errno);
        item.fd = FileDescriptor(openBeneath(root, relative.c_str(), kFlags));
        if (!item.fd && errno == ENOSYS) return openInside(relative);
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

// Where the opened item lies below the folder: a link inside the folder
// ("env" -> ".env", "cfg" -> ".git") must not lead to a hidden item. When the
// place cannot be told, the item counts as hidden.
bool DirectoryHandler::isHiddenItem(int itemFd) const {
    const int root = folderDescriptor();
    if (root < 0) return true;
    const std::string rootPath = openedPath(root), itemPath = openedPath(itemFd);
    if (rootPath.empty() || itemPath.empty()) return true;
    if (itemPath == rootPath) return false;
    const std::string prefix = rootPath == "/" ? rootPath : rootPath + "/";
    if (itemPath.compare(0, prefix.size(), prefix) != 0) return true;
    return hasDotSegment(std::string_view(itemPath).substr(prefix.size()));
}

Response DirectoryHandler::respond(const RequestHead& request, std::string_view decodedPath) const {
    std::string relative = normalizePath(decodedPath.substr(basePath_.size()));
    if (hidesDotNames_ && hasDotSegment(relative)) return statusOnly(bhttp::status::not_found);
    auto item = openInside(relative);
    if (!item) {
        const int error = item.error().code();
        // Only for nothing there: a file that is there but cannot be read is
        // no route of the app's.
        if (error == ENOENT || error == ENOTDIR) {
            if (auto fallback = fallbackAnswer(request, decodedPath)) return std::move(*fallback);
        }
        return failureAnswer(error);
    }
    if (hidesDotNames_ && isHiddenItem(item->fd.get())) return statusOnly(bhttp::status::not_found);

    if (S_ISDIR(item->st.st_mode)) {
        if (rules_.folderRedirects && !relative.empty() && !decodedPath.ends_with('/')) {
            auto target = request.target();
            if (auto location = slashedFolderLocation({target.data(), target.size()})) {
                Response moved = statusOnly(bhttp::status::moved_permanently);
                moved.headers.set(bhttp::field::location, *location);
                return moved;
            }
        }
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

std::optional<Response> DirectoryHandler::fallbackAnswer(const RequestHead& request,
                                                        std::string_view decodedPath) const {
    if (rules_.fallback.empty() || !isNavigationRequest(request, decodedPath)) return std::nullopt;
    auto item = openInside(rules_.fallback);
    if (!item || !S_ISREG(item->st.st_mode)) return std::nullopt;
    // Revalidated on every load like a folder's index, whatever address it
    // answers for; the same address fetched by a script may be a 404, so a
    // cache must tell the two by Accept.
    Response response = fileAnswer(request, std::move(*item), rules_.fallback, true);
    response.headers.set(bhttp::field::vary, "Accept");
    return response;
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
    const auto size = static_cast<std::uint64_t>(item.st.st_size);
    const auto validators = FileValidators::of(item.st);
    const bool ranges = allowRangeRequests_ && !isIndex;
    const RangeChoice range = ranges ? chooseRange(request, validators, size) : RangeChoice{};
    // A range past the end is answered 404, not 416: that is what the web
    // view has been served all along.
    if (range.kind == RangeChoice::Kind::PastEnd) return statusOnly(bhttp::status::not_found);
    if (isNotModified(request, validators)) return notModifiedResponse(validators);
    const std::string mediaType = mediaTypeForFileName(name);
    return fileResponse(request, std::move(item.fd), size, validators, range,
                        {mediaType, isIndex ? std::string_view("no-cache") : std::string_view(cacheControl()), ranges});
}

} // namespace platform::http

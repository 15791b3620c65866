/*
 * Downloads into a hidden work file beside the target and renames it into place once complete, so
 * the target's name does not show a half-fetched file. A small .meta file next to it records the
 * URL and the server's validator, which lets a later call ask for just the missing bytes. fetch
 * does the work and marks each failure as resumable or not; download reads that mark and keeps or
 * removes the work files. Size limits and free space are checked against the announced length
 * before writing, and again while the bytes arrive.
 */
#include "platform/services/transfer/HttpTransfer.hpp"

#include "platform/services/files/FileStore.hpp"
#include "platform/services/transfer/HttpSend.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

namespace platform::services {

namespace {
Error failed(std::string message, bool resumable = false) {
    return Error("HttpTransfer", resumable ? kTransferResumable : kTransferFailed, std::move(message));
}

std::string reasonOf(SoupMessage* message) {
    const char* reason = soup_message_get_reason_phrase(message);
    return reason ? reason : "";
}

std::string partialName(const std::string& name) {
    std::string stem = name;
    // File names on Linux may hold 255 bytes. A long name is cut to 200, and a dash, up to 20
    // digits of hash, "download-" and ".meta" make at most 235 before kWorkPrefix; the hash tells
    // apart names that share their first 200 bytes.
    if (stem.size() > 200) stem = stem.substr(0, 200) + "-" + std::to_string(std::hash<std::string>{}(name));
    return std::string(kWorkPrefix) + "download-" + stem;
}

// What a work file was fetched from: the URL and the server's validator.
struct PartialMeta {
    std::string url, validator;
};
std::optional<PartialMeta> readMeta(int dir, const std::string& name) {
    FileDescriptor fd(::openat(dir, (partialName(name) + ".meta").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::nullopt;
    char buffer[8192];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    const std::string text(buffer, static_cast<std::size_t>(n));
    const auto line = text.find('\n');
    // The first line is the URL, the rest the validator. A record that is absent, empty or without
    // a line break counts as none, and the download then starts afresh.
    if (line == std::string::npos) return std::nullopt;
    return PartialMeta{text.substr(0, line), text.substr(line + 1)};
}
int writeMeta(int dir, const std::string& name, const PartialMeta& meta) {
    FileDescriptor fd(::openat(dir, (partialName(name) + ".meta").c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return errno;
    const std::string text = meta.url + "\n" + meta.validator;
    // Returns 0 or an errno value, like the open above, so the caller can test it as a plain int.
    return writeAll(fd.get(), text.data(), text.size());
}

// A strong entity tag, else the modification date: what If-Range may carry.
std::string validatorOf(SoupMessageHeaders* headers) {
    const char* etag = soup_message_headers_get_one(headers, "ETag");
    // A weak tag ("W/...") does not promise identical bytes, so joining two parts on its word
    // could mix versions. An empty result is stored too, and keeps a later call from resuming.
    if (etag && std::string_view(etag).rfind("W/", 0) != 0) return etag;
    const char* modified = soup_message_headers_get_one(headers, "Last-Modified");
    return modified ? modified : "";
}

// The free bytes of the file system holding `fd`, less its margin; nullopt
// when it cannot be told (the write itself will say).
std::optional<std::int64_t> spareBytes(int fd) {
    struct statvfs fs {};
    if (::fstatvfs(fd, &fs) != 0 || fs.f_frsize == 0) return std::nullopt;
    const std::uint64_t free = static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
    const std::uint64_t margin = HttpTransfer::freeSpaceMargin(static_cast<std::uint64_t>(fs.f_blocks) * fs.f_frsize);
    // Goes negative once free space has shrunk below the margin, which is why the subtraction is
    // signed.
    return static_cast<std::int64_t>(free) - static_cast<std::int64_t>(margin);
}

// A status worth calling again for: the server may answer later.
bool passing(unsigned status) { return status == 408 || status == 429 || status >= 500; }
} // namespace

std::uint64_t HttpTransfer::freeSpaceMargin(std::uint64_t fileSystemBytes) {
    // A twentieth of the file system, capped at 128 MiB: 1 GiB keeps about 51 MiB free, and the
    // cap applies from 2.5 GiB up.
    return std::min<std::uint64_t>(128ull << 20, fileSystemBytes / 20);
}

void HttpTransfer::discardPartial(int dir, const std::string& name) {
    ::unlinkat(dir, partialName(name).c_str(), 0);
    ::unlinkat(dir, (partialName(name) + ".meta").c_str(), 0);
}

Result<Downloaded> HttpTransfer::download(const std::string& url, int dir, const std::string& name,
                                          const DownloadLimits& limits, GCancellable* cancellable,
                                          const ProgressFunction& progress) {
    auto outcome = fetch(url, dir, name, limits, cancellable, progress);
    if (outcome) return outcome;
    // Kept only for what a resume can mend, and never empty.
    struct stat st {};
    // fetch creates the work file before it sends the request, so a failed connection can leave
    // one of zero bytes behind.
    const bool empty =
        ::fstatat(dir, partialName(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_size == 0;
    if (outcome.error().code() != kTransferResumable || empty) discardPartial(dir, name);
    return outcome;
}

Result<Downloaded> HttpTransfer::fetch(const std::string& url, int dir, const std::string& name,
                                       const DownloadLimits& limits, GCancellable* cancellable,
                                       const ProgressFunction& progress) {
    if (!isHttpUrl(url)) return failed("only http and https URLs are taken");
    WorkerContext context;
    const auto session = glib::adopt(newTransferSession());

    const std::string partial = partialName(name);
    // Opened without O_TRUNC, because only the server's answer tells whether the bytes already
    // there can be kept.
    FileDescriptor file(::openat(dir, partial.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return failed(describeFileError(errno));
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return failed(describeFileError(errno));
    auto meta = readMeta(dir, name);
    // All of these must hold: kept bytes, a record for the same URL, and a validator to prove the
    // version. Otherwise the whole file is requested.
    const bool resuming = st.st_size > 0 && meta && meta->url == url && !meta->validator.empty();
    // Runs for each hop, so the range request survives redirects. If-Range makes the server send
    // the whole file with 200 when its version has changed, instead of a part that does not fit.
    auto ask = [&](SoupMessage* message, int) {
        if (!resuming) return;
        SoupMessageHeaders* request = soup_message_get_request_headers(message);
        soup_message_headers_set_range(request, st.st_size, -1);
        soup_message_headers_replace(request, "If-Range", meta->validator.c_str());
    };

    auto sent = sendJudgingHops(session.get(), "GET", url, ask, cancellable, limits.judgeRedirect);
    // Nothing was written: what was kept stays for a later call.
    if (!sent) return failed(sent.error().localizedDescription(), sent.error().code() != ECANCELED);
    SoupMessage* message = sent->message.get();
    GInputStream* body = sent->body.get();
    const unsigned status = soup_message_get_status(message);
    SoupMessageHeaders* response = soup_message_get_response_headers(message);

    std::uint64_t offset = 0;
    std::int64_t total = -1;
    if (status == SOUP_STATUS_PARTIAL_CONTENT && resuming) {
        goffset start = 0, end = 0, length = -1;
        // With 400 bytes kept, an answer of "bytes 400-999/1000" gives offset 400 and total 1000.
        // A part starting elsewhere would leave a gap or an overlap. The length may be unknown,
        // and total then stays -1.
        if (!soup_message_headers_get_content_range(response, &start, &end, &length) || start != st.st_size)
            return failed("the server answered a range that does not continue the file");
        offset = static_cast<std::uint64_t>(start);
        total = length;
    } else if (status == SOUP_STATUS_OK) {
        // Reached by a first download and by a resume the server declined; offset stays 0 in both.
        // Without a Content-Length, total stays -1 and the limit for unsized bodies applies.
        if (soup_message_headers_get_encoding(response) == SOUP_ENCODING_CONTENT_LENGTH)
            total = soup_message_headers_get_content_length(response);
    } else {
        return failed("HTTP " + std::to_string(status) + " " + reasonOf(message), passing(status));
    }

    // Judged before a byte is written.
    if (limits.maxBytes && total > static_cast<std::int64_t>(*limits.maxBytes))
        return failed("the server announces " + std::to_string(total) + " bytes, more than the " +
                          std::to_string(*limits.maxBytes) + " allowed");
    auto spare = spareBytes(file.get());
    if (spare && offset == 0) *spare += st.st_size;  // the stale copy goes first
    // Only what is still to come counts: 1000 announced with 400 kept needs 600.
    if (spare && total >= 0 && total - static_cast<std::int64_t>(offset) > *spare)
        return failed("no space left: the server announces " + std::to_string(total - static_cast<std::int64_t>(offset)) +
                          " bytes and " + std::to_string(std::max<std::int64_t>(*spare, 0)) + " can be written");
    // The caller's maxBytes can lower the limit for unsized bodies but not raise it: with
    // maxUnsizedBytes 50, a maxBytes of 20 gives 20 and one of 80 gives 50.
    const std::uint64_t unsizedLimit = std::min(limits.maxBytes.value_or(limits.maxUnsizedBytes), limits.maxUnsizedBytes);

    if (offset > 0) {
        // The rest goes after what is kept, and nothing stale after it.
        if (::ftruncate(file.get(), static_cast<off_t>(offset)) != 0 ||
            ::lseek(file.get(), static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset))
            return failed(describeFileError(errno));
    } else {
        // A fresh copy: what was kept before belongs to another version.
        if (::ftruncate(file.get(), 0) != 0 || ::lseek(file.get(), 0, SEEK_SET) != 0)
            return failed(describeFileError(errno));
        // Written after the old bytes are gone. In the other order, a stop in between would pair
        // them with the new validator, and a resume would join two versions. A resumed download
        // keeps its record, which still holds.
        if (int e = writeMeta(dir, name, {url, validatorOf(response)})) return failed(describeFileError(e));
    }

    // loaded starts at the offset, so progress, limits and the final size all count the whole file
    // and not just this call's share.
    TransferProgress state{offset, total};
    ProgressThrottle throttle;
    std::vector<char> buffer(1 << 20);
    glib::OwnedError error;
    while (true) {
        const gssize n = g_input_stream_read(body, buffer.data(), buffer.size(), cancellable, error.out());
        // Told apart from other read errors because it is not resumable, so download removes the
        // work file.
        if (n < 0 && error.matches(G_IO_ERROR, G_IO_ERROR_CANCELLED)) return failed("cancelled");
        if (n < 0)
            return failed("cut off after " + std::to_string(state.loaded) + " of " +
                              (total >= 0 ? std::to_string(total) : std::string("?")) + " bytes (" +
                              describeTransferError(error.get()) + "); call download again to resume",
                          /*resumable=*/true);
        if (n == 0) break;
        // Tested before the write, so the file does not grow past the limit: with 90 of 100
        // loaded, 10 more bytes pass and 11 fail.
        if (total < 0 && state.loaded + static_cast<std::uint64_t>(n) > unsizedLimit)
            return failed("stopped at " + std::to_string(unsizedLimit) +
                              " bytes: the server announced no length and sent more");
        if (int e = writeAll(file.get(), buffer.data(), static_cast<std::size_t>(n)))
            return failed(describeFileError(e));
        state.loaded += static_cast<std::uint64_t>(n);
        // Asked again after each chunk, since other writers use the same disk and an unsized body
        // gave nothing to check beforehand. The failure is not resumable, so removing the work
        // file gives the space back.
        if (auto left = spareBytes(file.get()); left && *left < 0)
            return failed("no space left: stopped after " + std::to_string(state.loaded) +
                              " bytes, before the disk was full");
        if (progress && throttle.due()) progress(state);
    }
    // A connection can also end without a read error: 700 bytes of an announced 1000 must not take
    // the final name, but are worth keeping for a resume.
    if (total >= 0 && state.loaded != static_cast<std::uint64_t>(total))
        return failed("cut off after " + std::to_string(state.loaded) + " of " + std::to_string(total) +
                          " bytes; call download again to resume",
                      /*resumable=*/true);
    // On the disk before it takes the name, and the name with it.
    if (::fsync(file.get()) != 0) return failed(describeFileError(errno));
    // The rename replaces an existing target in one step, so a reader finds either the old file or
    // the complete new one.
    if (::renameat(dir, partial.c_str(), dir, name.c_str()) != 0) return failed(describeFileError(errno));
    ::unlinkat(dir, (partial + ".meta").c_str(), 0);
    FileDescriptor folder(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Best effort: the file is already in place, so a failure here does not fail the download.
    if (folder) ::fsync(folder.get());
    // Sent past the throttle, which may have swallowed the last report, so the page sees the final
    // count.
    if (progress) progress(state);
    return Downloaded{state.loaded, status};
}

} // namespace platform::services

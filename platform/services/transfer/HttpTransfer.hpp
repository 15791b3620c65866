#pragma once

#include "platform/foundation/FileDescriptor.hpp"
#include "platform/foundation/Result.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

typedef struct _GCancellable GCancellable;

namespace platform::services {

struct TransferProgress {
    std::uint64_t loaded = 0;
    std::int64_t total = -1;  // -1 while the server has announced no length
};

struct Downloaded {
    std::uint64_t size = 0;    // the file's length
    unsigned status = 0;       // the HTTP status
};

struct Uploaded {
    unsigned status = 0;       // the HTTP status, 2xx
    std::string body;          // the server's answer (up to kMaxAnswerBytes)
};

// The codes of a transfer's Error, whose description says why it failed.
enum TransferErrorCode {
    kTransferFailed = 1,
    kTransferResumable = 2,  // a download cut off: its work file stays for the next call
};

using ProgressFunction = std::function<void(const TransferProgress&)>;

// How much a download may write.
struct DownloadLimits {
    std::optional<std::uint64_t> maxBytes;  // the caller's bound, announced length or not
    std::uint64_t maxUnsizedBytes = 1ull << 30;  // a body whose length was not announced
    // Each redirect's address: nullopt to follow it, or why not (HttpSend's JudgeRedirect).
    std::function<std::optional<std::string>(const std::string&)> judgeRedirect{};
};

// HTTP over libsoup, synchronously on the calling thread (a worker), in a
// main context of its own. HTTPS is verified against the system's trust
// store; a failed verification ends the transfer with an error. Redirects
// are followed here, each hop judged before its request goes out: only
// http and https, never from https to plain http (HttpSend.hpp). Only http
// and https URLs are taken.
class HttpTransfer {
public:
    static constexpr std::size_t kMaxAnswerBytes = 1u << 20;
    static constexpr std::uint64_t kMaxUploadBytes = 256ull << 20;
    // A download stops before the free space of its file system falls under
    // this margin: the smaller of 128 MiB and a twentieth of its size.
    static std::uint64_t freeSpaceMargin(std::uint64_t fileSystemBytes);

    // Downloads `url` to `name` in the folder `dir`. The bytes go to a work
    // file beside it (kept with the server's validator when the transfer is
    // cut off, so the next call resumes it with Range and If-Range), which
    // takes the name only when complete: its length is what the server
    // announced. The old file, if any, is replaced only then. Any other
    // failure (no space, over a limit, an answer that does not fit) removes
    // the work file.
    static Result<Downloaded> download(const std::string& url, int dir, const std::string& name,
                                       const DownloadLimits& limits, GCancellable* cancellable,
                                       const ProgressFunction& progress);
    // Forgets the work files of a download of `name` (after a cancel).
    static void discardPartial(int dir, const std::string& name);

    struct UploadForm {
        std::string fieldName = "file", fileName, mimeType = "application/octet-stream";
        std::map<std::string, std::string> params, headers;
        std::function<std::optional<std::string>(const std::string&)> judgeRedirect{};  // as DownloadLimits

    };
    // Whether the form may be sent; the error says why not: headers that
    // frame the request or belong to one hop (Host, Content-Length,
    // Transfer-Encoding, Connection, ...), names that are no header names,
    // and CR, LF or NUL in any name, value or the file name.
    static Result<void> checkForm(const UploadForm& form);
    // POSTs the open file `file` as a multipart/form-data part. The page's
    // headers go to the hops on the URL's own origin only. An answer other
    // than 2xx is an error ("HTTP 404 Not Found").
    static Result<Uploaded> upload(const std::string& url, int file, const UploadForm& form,
                                   GCancellable* cancellable, const ProgressFunction& progress);

private:
    static Result<Downloaded> fetch(const std::string& url, int dir, const std::string& name,
                                    const DownloadLimits& limits, GCancellable* cancellable,
                                    const ProgressFunction& progress);
};

} // namespace platform::services

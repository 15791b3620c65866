#pragma once

#include "platform/foundation/FileDescriptor.hpp"

#include <boost/json/object.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

typedef struct _GCancellable GCancellable;

namespace platform::services {

struct TransferProgress {
    std::uint64_t loaded = 0;
    std::int64_t total = -1;  // -1 while the server has announced no length
};

struct TransferOutcome {
    bool ok = false;
    std::string message;       // why it failed
    std::uint64_t size = 0;    // download: the file's length
    unsigned status = 0;       // the HTTP status, 0 before one came
    std::string body;          // upload: the server's answer (up to kMaxAnswerBytes)
};

using ProgressFunction = std::function<void(const TransferProgress&)>;

// HTTP over libsoup, synchronously on the calling thread (a worker), in a
// main context of its own. HTTPS is verified against the system's trust
// store; a failed verification, or a redirect from https to plain http, ends
// the transfer with an error. Only http and https URLs are taken.
class HttpTransfer {
public:
    static constexpr std::size_t kMaxAnswerBytes = 1u << 20;
    static constexpr std::uint64_t kMaxUploadBytes = 256ull << 20;

    // Downloads `url` to `name` in the folder `dir`. The bytes go to a work
    // file beside it (kept with the server's validator when the transfer is
    // cut off, so the next call resumes it with Range and If-Range), which
    // takes the name only when complete: its length is what the server
    // announced. The old file, if any, is replaced only then.
    static TransferOutcome download(const std::string& url, int dir, const std::string& name,
                                    GCancellable* cancellable, const ProgressFunction& progress);
    // Forgets the work files of a download of `name` (after a cancel).
    static void discardPartial(int dir, const std::string& name);

    struct UploadForm {
        std::string fieldName = "file", fileName, mimeType = "application/octet-stream";
        std::map<std::string, std::string> params, headers;
    };
    // POSTs the open file `file` as a multipart/form-data part.
    static TransferOutcome upload(const std::string& url, int file, const UploadForm& form,
                                  GCancellable* cancellable, const ProgressFunction& progress);

private:
    static TransferOutcome fetch(const std::string& url, int dir, const std::string& name,
                                 GCancellable* cancellable, const ProgressFunction& progress);
};

} // namespace platform::services

/*
 * Moves files over HTTP in blocking calls. download() wraps fetch(), which streams the answer into
 * a work file and renames it into place, while upload() reads a whole file into memory and posts
 * it as a form. Both set up a worker context, then a session and a message, send it, pass
 * checkArrival() and read the body in pieces, with progress reports held back by a throttle. A
 * download that is cut off leaves its work file and a ".meta" companion in the folder, and the
 * next call for the same name picks them up from there.
 */
#include "platform/services/HttpTransfer.hpp"

#include "platform/services/FileStore.hpp"

#include <libsoup/soup.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace platform::services {

namespace {
// Owns one reference to a GObject and gives it back at the end of the scope; null is allowed and
// left alone.
template <class T>
struct GObjectPtr {
    T* p = nullptr;
    explicit GObjectPtr(T* object) : p(object) {}
    GObjectPtr(const GObjectPtr&) = delete;
    GObjectPtr& operator=(const GObjectPtr&) = delete;
    ~GObjectPtr() {
        if (p) g_object_unref(p);
    }
    T* get() const { return p; }
};

// Frees the GError a GLib call stored through &e. GLib wants the slot to be null before each call,
// so one ErrorPtr serves several calls only as long as none has failed.
struct ErrorPtr {
    GError* e = nullptr;
    ~ErrorPtr() {
        if (e) g_error_free(e);
    }
};

// A main context of the worker's own, so libsoup's sources never land on
// another thread's loop; the session lives and dies within it.
class WorkerContext {
public:
    WorkerContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    // The pop must come on the thread that pushed, and before the reference goes; use as a plain
    // local takes care of both.
    ~WorkerContext() {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    WorkerContext(const WorkerContext&) = delete;
    WorkerContext& operator=(const WorkerContext&) = delete;

private:
    GMainContext* context_;
};

// The caller owns the returned reference. Both times are in seconds: a socket that stays silent
// for 60 fails the request, and an unused connection closes after 60.
SoupSession* newSession() {
    SoupSession* session = soup_session_new_with_options("timeout", 60, "idle-timeout", 60, nullptr);
    // The bytes as the server sent them: an announced length is the file's.
    soup_session_remove_feature_by_type(session, SOUP_TYPE_CONTENT_DECODER);
    return session;
}

TransferOutcome failed(std::string message, unsigned status = 0) {
    TransferOutcome out;
    out.message = std::move(message);
    out.status = status;
    return out;
}

// Needs a non-null error. The bare word "cancelled" is also what fetch() answers for a cancelled
// read, so a cancel reads the same at every stage.
std::string describe(const GError* error) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return "cancelled";
    if (error->domain == G_TLS_ERROR) return std::string("the server's certificate is not trusted: ") + error->message;
    return error->message;
}

// A std::string may not be built from null, so a missing phrase becomes an empty one.
std::string reasonOf(SoupMessage* message) {
    const char* reason = soup_message_get_reason_phrase(message);
    return reason ? reason : "";
}

bool httpUrl(const std::string& url) { return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0; }

// After the response head: refused when https led to plain http.
std::optional<TransferOutcome> checkArrival(const std::string& url, SoupMessage* message) {
    // libsoup moves the message's URI along as it follows redirects, so this is the address the
    // answer came from, not the one asked for.
    GUri* uri = soup_message_get_uri(message);
    if (url.rfind("https://", 0) == 0 && uri && std::string(g_uri_get_scheme(uri)) != "https")
        return failed("redirected from https to plain http; refused");
    return std::nullopt;
}

// Lets a progress report through at most every 100 ms. A refused call leaves last_ alone, so a
// steady stream of calls cannot push the next report off.
class Throttle {
public:
    bool due() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_ < std::chrono::milliseconds(100)) return false;
        last_ = now;
        return true;
    }

private:
    std::chrono::steady_clock::time_point last_{};
};

std::string partialName(const std::string& name) {
    std::string stem = name;
    // The hash of the whole name keeps two long names with the same first 200 bytes apart. A name
    // of 240 bytes becomes its first 200, a dash and up to 20 digits, which leaves room for the
    // prefix and ".meta" in one file name.
    if (stem.size() > 200) stem = stem.substr(0, 200) + "-" + std::to_string(std::hash<std::string>{}(name));
    return std::string(kWorkPrefix) + "download-" + stem;
}

// What a work file was fetched from: the URL and the server's validator.
struct PartialMeta {
    std::string url, validator;
};
// The first line is the URL, the rest the validator. A file that is missing, empty or without a
// line break in its first 8192 bytes gives nullopt, and fetch() then starts from the beginning.
std::optional<PartialMeta> readMeta(int dir, const std::string& name) {
    FileDescriptor fd(::openat(dir, (partialName(name) + ".meta").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::nullopt;
    char buffer[8192];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n <= 0) return std::nullopt;
    const std::string text(buffer, static_cast<std::size_t>(n));
    const auto line = text.find('\n');
    if (line == std::string::npos) return std::nullopt;
    return PartialMeta{text.substr(0, line), text.substr(line + 1)};
}
// Returns 0 or an errno value. The URL goes first because readMeta() splits at the first line
// break.
int writeMeta(int dir, const std::string& name, const PartialMeta& meta) {
    FileDescriptor fd(::openat(dir, (partialName(name) + ".meta").c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return errno;
    const std::string text = meta.url + "\n" + meta.validator;
    return writeAll(fd.get(), text.data(), text.size());
}

// A strong entity tag, else the modification date: what If-Range may carry.
std::string validatorOf(SoupMessageHeaders* headers) {
    const char* etag = soup_message_headers_get_one(headers, "ETag");
    // A weak tag such as W/"abc" falls through to the date, since If-Range compares strongly. With
    // neither header the result is empty, and fetch() will not resume from that.
    if (etag && std::string_view(etag).rfind("W/", 0) != 0) return etag;
    const char* modified = soup_message_headers_get_one(headers, "Last-Modified");
    return modified ? modified : "";
}
} // namespace

// Results are ignored: a work file that is already gone is as good as one removed here.
void HttpTransfer::discardPartial(int dir, const std::string& name) {
    ::unlinkat(dir, partialName(name).c_str(), 0);
    ::unlinkat(dir, (partialName(name) + ".meta").c_str(), 0);
}

TransferOutcome HttpTransfer::download(const std::string& url, int dir, const std::string& name,
                                       GCancellable* cancellable, const ProgressFunction& progress) {
    auto outcome = fetch(url, dir, name, cancellable, progress);
    // Nothing worth resuming: no empty work file stays behind.
    struct stat st {};
    // fetch() creates the work file before it sends, so a refused connection or a 404 on the first
    // try leaves one of length 0. One that holds bytes is kept for the next call.
    if (!outcome.ok && ::fstatat(dir, partialName(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_size == 0)
        discardPartial(dir, name);
    return outcome;
}

TransferOutcome HttpTransfer::fetch(const std::string& url, int dir, const std::string& name,
                                    GCancellable* cancellable, const ProgressFunction& progress) {
    if (!httpUrl(url)) return failed("only http and https URLs are taken");
    // Declared first so that it goes last: locals are destroyed in reverse order, and the body,
    // message and session must be released while this context is still the thread's default.
    WorkerContext context;
    GObjectPtr<SoupSession> session(newSession());
    GObjectPtr<SoupMessage> message(soup_message_new("GET", url.c_str()));
    if (!message.get()) return failed("not a valid URL");

    const std::string partial = partialName(name);
    // Opened without O_TRUNC, because only the answer tells whether the bytes already there can be
    // kept.
    FileDescriptor file(::openat(dir, partial.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!file) return failed(describeFileError(errno));
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return failed(describeFileError(errno));
    auto meta = readMeta(dir, name);
    // Without a validator the server could not tell whether its file has changed since, so the
    // kept bytes are not built upon.
    const bool resuming = st.st_size > 0 && meta && meta->url == url && !meta->validator.empty();
    SoupMessageHeaders* request = soup_message_get_request_headers(message.get());
    if (resuming) {
        // With 1000 bytes kept this asks for "bytes=1000-". If-Range has the server send the rest
        // only if the file is unchanged; otherwise it answers 200 with the whole file, which the
        // second branch below takes.
        soup_message_headers_set_range(request, st.st_size, -1);
        soup_message_headers_replace(request, "If-Range", meta->validator.c_str());
    }

    ErrorPtr error;
    GObjectPtr<GInputStream> body(soup_session_send(session.get(), message.get(), cancellable, &error.e));
    // A null stream means that no answer came at all. An HTTP error such as 404 still yields a
    // stream, so the status is checked separately below.
    if (!body.get()) return failed(describe(error.e));
    if (auto refused = checkArrival(url, message.get())) return *refused;
    const unsigned status = soup_message_get_status(message.get());
    SoupMessageHeaders* response = soup_message_get_response_headers(message.get());

    std::uint64_t offset = 0;
    std::int64_t total = -1;
    // A 206 that was not asked for ends in the last branch, as an error.
    if (status == SOUP_STATUS_PARTIAL_CONTENT && resuming) {
        goffset start = 0, end = 0, length = -1;
        // "bytes 1000-4999/5000" on 1000 kept bytes gives start 1000 and length 5000, so counting
        // goes on at 1000 of 5000. A length sent as "*" stays -1, an unknown total.
        if (!soup_message_headers_get_content_range(response, &start, &end, &length) || start != st.st_size)
            return failed("the server answered a range that does not continue the file", status);
        offset = static_cast<std::uint64_t>(start);
        total = length;
        // The rest goes after what is kept, and nothing stale after it.
        if (::ftruncate(file.get(), start) != 0 || ::lseek(file.get(), start, SEEK_SET) != start)
            return failed(describeFileError(errno), status);
    } else if (status == SOUP_STATUS_OK) {
        // Any other encoding, chunked for one, leaves total at -1, and the length check after the
        // loop is skipped.
        if (soup_message_headers_get_encoding(response) == SOUP_ENCODING_CONTENT_LENGTH)
            total = soup_message_headers_get_content_length(response);
        // A fresh copy: what was kept before belongs to another version.
        if (::ftruncate(file.get(), 0) != 0) return failed(describeFileError(errno));
        // Written before the body, so that a cut-off finds it, and after the truncation, so that
        // the new validator is never paired with old bytes.
        if (int e = writeMeta(dir, name, {url, validatorOf(response)})) return failed(describeFileError(e));
    } else {
        // The kept bytes do not fit the server's file, so asking again with the same range would
        // fail again; without them the next call starts afresh.
        if (status == SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE) discardPartial(dir, name);
        return failed("HTTP " + std::to_string(status) + " " + reasonOf(message.get()),
                      status);
    }

    // The kept bytes count as loaded from the start.
    TransferProgress state{offset, total};
    Throttle throttle;
    std::vector<char> buffer(1 << 20);
    while (true) {
        const gssize n = g_input_stream_read(body.get(), buffer.data(), buffer.size(), cancellable, &error.e);
        if (n < 0 && g_error_matches(error.e, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return failed("cancelled", status);
        if (n < 0)
            return failed("cut off after " + std::to_string(state.loaded) + " of " +
                              (total >= 0 ? std::to_string(total) : std::string("?")) + " bytes (" +
                              describe(error.e) + "); call download again to resume",
                          status);
        if (n == 0) break;
        if (int e = writeAll(file.get(), buffer.data(), static_cast<std::size_t>(n)))
            return failed(describeFileError(e), status);
        state.loaded += static_cast<std::uint64_t>(n);
        if (progress && throttle.due()) progress(state);
    }
    // The stream can end without a read error and still be short, say 3000 of 5000 bytes. The work
    // file and its validator stay for the next call.
    if (total >= 0 && state.loaded != static_cast<std::uint64_t>(total))
        return failed("cut off after " + std::to_string(state.loaded) + " of " + std::to_string(total) +
                          " bytes; call download again to resume",
                      status);
    // Flushed before the rename, so that after a crash the final name does not stand for data that
    // had not reached the disk.
    if (::fsync(file.get()) != 0) return failed(describeFileError(errno), status);
    // A rename within one folder is atomic: whoever opens the name gets the old file or the
    // complete new one.
    if (::renameat(dir, partial.c_str(), dir, name.c_str()) != 0) return failed(describeFileError(errno), status);
    ::unlinkat(dir, (partial + ".meta").c_str(), 0);
    // Not throttled, so the final count is reported even when the last report was less than 100 ms
    // ago.
    if (progress) progress(state);
    TransferOutcome out;
    out.ok = true;
    out.status = status;
    out.size = state.loaded;
    return out;
}

TransferOutcome HttpTransfer::upload(const std::string& url, int file, const UploadForm& form,
                                     GCancellable* cancellable, const ProgressFunction& progress) {
    if (!httpUrl(url)) return failed("only http and https URLs are taken");
    struct stat st {};
    if (::fstat(file, &st) != 0) return failed(describeFileError(errno));
    // The buffer is sized from st_size, which says how much there is to read only for a regular
    // file.
    if (!S_ISREG(st.st_mode)) return failed("not a file");
    if (static_cast<std::uint64_t>(st.st_size) > kMaxUploadBytes)
        return failed("too large: at most " + std::to_string(kMaxUploadBytes >> 20) + " MiB per upload");
    std::string content;
    content.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < content.size()) {
        // pread takes its own offset, so the caller's file position neither matters nor moves. A
        // result of 0 before the buffer is full means the file became shorter after fstat.
        const ssize_t n = ::pread(file, content.data() + got, content.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(n < 0 ? describeFileError(errno) : "the file changed while it was read");
        got += static_cast<std::size_t>(n);
    }

    WorkerContext context;
    GObjectPtr<SoupSession> session(newSession());
    SoupMultipart* multipart = soup_multipart_new(SOUP_FORM_MIME_TYPE_MULTIPART);
    for (const auto& [key, value] : form.params) soup_multipart_append_form_string(multipart, key.c_str(), value.c_str());
    // g_bytes_new copies the data, so the part does not depend on `content`. The multipart takes
    // its own reference, and the one held here can go right after.
    GBytes* bytes = g_bytes_new(content.data(), content.size());
    content = {};
    soup_multipart_append_form_file(multipart, form.fieldName.c_str(), form.fileName.c_str(), form.mimeType.c_str(), bytes);
    g_bytes_unref(bytes);
    GObjectPtr<SoupMessage> message(soup_message_new("POST", url.c_str()));
    // The multipart has no owner object, so this early return has to free it by hand.
    if (!message.get()) {
        soup_multipart_free(multipart);
        return failed("not a valid URL");
    }
    SoupMessageHeaders* request = soup_message_get_request_headers(message.get());
    GBytes* formBody = nullptr;
    // Joins the parts into one body and sets the request's Content-Type with the boundary that
    // separates them.
    soup_multipart_to_message(multipart, request, &formBody);
    soup_multipart_free(multipart);
    // The size of the whole form, with its parameters and part headers, so the total reported is
    // larger than the file.
    const auto formSize = static_cast<std::int64_t>(g_bytes_get_size(formBody));
    soup_message_set_request_body_from_bytes(message.get(), nullptr, formBody);
    g_bytes_unref(formBody);
    // Set after the form's own headers, so an entry of the same name wins, Content-Type included.
    for (const auto& [key, value] : form.headers) soup_message_headers_replace(request, key.c_str(), value.c_str());

    // The signal handler gets a bare pointer to this local, which has to stay in place while the
    // send runs.
    struct Watch {
        TransferProgress state;
        Throttle throttle;
        const ProgressFunction* progress;
    } watch{{0, formSize}, {}, &progress};
    // The + turns the lambda into the plain function pointer G_CALLBACK needs; it can capture
    // nothing, so its state comes through `data`.
    g_signal_connect(message.get(), "wrote-body-data", G_CALLBACK(+[](SoupMessage*, guint chunk, gpointer data) {
                         auto* w = static_cast<Watch*>(data);
                         w->state.loaded += chunk;
                         if (*w->progress && w->throttle.due()) (*w->progress)(w->state);
                     }),
                     &watch);

    ErrorPtr error;
    GObjectPtr<GInputStream> body(soup_session_send(session.get(), message.get(), cancellable, &error.e));
    if (!body.get()) return failed(describe(error.e));
    if (auto refused = checkArrival(url, message.get())) return *refused;
    TransferOutcome out;
    out.status = soup_message_get_status(message.get());
    std::vector<char> buffer(65536);
    while (out.body.size() < kMaxAnswerBytes) {
        const gssize n = g_input_stream_read(body.get(), buffer.data(), buffer.size(), cancellable, &error.e);
        if (n < 0) return failed(describe(error.e), out.status);
        if (n == 0) break;
        // Cuts the answer at the limit without an error: with 1000000 bytes held, a read of 65536
        // adds only 48576, and the loop ends at 1048576.
        out.body.append(buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(n), kMaxAnswerBytes - out.body.size()));
    }
    // The body stays in the outcome, so the caller can still read what the server said about the
    // failure.
    if (out.status < 200 || out.status >= 300) {
        out.message = "HTTP " + std::to_string(out.status) + " " + reasonOf(message.get());
        return out;
    }
    if (progress) progress(watch.state);
    out.ok = true;
    return out;
}

} // namespace platform::services

/*
 * Posts one open file as a multipart/form-data form and returns the HTTP status with a bounded
 * part of the answer. The form's texts are checked before the file is touched; the file is then
 * read whole into memory and encoded once, so that a redirect which repeats the POST can send the
 * same bytes again. sendJudgingHops drives the exchange and uses the prepare callback to put
 * headers, body and progress counting on a request. The answer is read before the status is
 * judged, and a status outside 2xx becomes an error.
 */
#include "platform/services/files/FileStore.hpp"
#include "platform/services/transfer/HttpSend.hpp"
#include "platform/services/transfer/HttpTransfer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <vector>

namespace platform::services {

namespace {
Error failed(std::string message) { return Error("HttpTransfer", kTransferFailed, std::move(message)); }

// The request's framing and its hop: libsoup sets them, and a page that
// set them could make the server read another request than the one sent.
constexpr std::array kTransfersOwnHeaders = {"host",    "content-length", "transfer-encoding", "connection",
                                             "upgrade", "te",             "trailer",           "expect",
                                             "keep-alive", "proxy-connection", "content-type"};

// The length 3 is given because a view built from the plain literal would end at the NUL and leave
// it out of the searched set.
bool breaksLines(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// RFC 9110 token characters.
bool isHeaderName(std::string_view name) {
    // all_of is true for an empty range, so an empty name has to be refused here.
    if (name.empty()) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return g_ascii_isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

// Changes ASCII letters only, whatever the locale, so the result can be compared with the
// lower-case names in kTransfersOwnHeaders.
std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(g_ascii_tolower(c));
    return text;
}

// Scheme, host and port must all agree, so a move from http to https on one host is already
// another origin. A null address has no origin and matches nothing, which keeps the page's headers
// back.
bool sameOrigin(GUri* a, GUri* b) {
    return a && b && lower(g_uri_get_scheme(a)) == lower(g_uri_get_scheme(b)) &&
           lower(g_uri_get_host(a) ? g_uri_get_host(a) : "") == lower(g_uri_get_host(b) ? g_uri_get_host(b) : "") &&
           g_uri_get_port(a) == g_uri_get_port(b);
}
} // namespace

Result<void> HttpTransfer::checkForm(const UploadForm& form) {
    for (auto [what, text] : {std::pair{"fieldName", &form.fieldName}, std::pair{"fileName", &form.fileName},
                              std::pair{"mimeType", &form.mimeType}})
        if (breaksLines(*text)) return failed(std::string("The ") + what + " must not hold CR, LF or NUL characters.");
    for (const auto& [name, value] : form.params)
        if (breaksLines(name) || breaksLines(value)) return failed("The params must not hold CR, LF or NUL characters.");
    for (const auto& [name, value] : form.headers) {
        // Tested before the name's syntax, so the messages below never quote a name that holds a
        // line break.
        if (breaksLines(name) || breaksLines(value)) return failed("The headers must not hold CR, LF or NUL characters.");
        if (!isHeaderName(name)) return failed("The header name \"" + name + "\" is not a valid header name.");
        // Header names ignore case: "Content-Type" becomes "content-type" and is found in the
        // list.
        const std::string key = lower(name);
        if (std::find(kTransfersOwnHeaders.begin(), kTransfersOwnHeaders.end(), key) != kTransfersOwnHeaders.end())
            return failed("The header \"" + name + "\" is set by the transfer itself and may not be given.");
    }
    return {};
}

Result<Uploaded> HttpTransfer::upload(const std::string& url, int file, const UploadForm& form,
                                      GCancellable* cancellable, const ProgressFunction& progress) {
    if (!isHttpUrl(url)) return failed("only http and https URLs are taken");
    if (auto allowed = checkForm(form); !allowed) return allowed.error();
    struct stat st {};
    if (::fstat(file, &st) != 0) return failed(describeFileError(errno));
    // Only a regular file has a size to rely on and can be read at chosen offsets; a pipe has
    // neither.
    if (!S_ISREG(st.st_mode)) return failed("not a file");
    // The bound also limits memory, since the whole file is held there.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxUploadBytes)
        return failed("too large: at most " + std::to_string(kMaxUploadBytes >> 20) + " MiB per upload");
    std::string content;
    content.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // Reads exactly the length fstat gave, and pread leaves the caller's file position alone.
    // Short reads go on from `got`, and an interrupted one is repeated. Zero bytes before the end
    // mean that the file has shrunk; bytes appended meanwhile are not sent.
    while (got < content.size()) {
        const ssize_t n = ::pread(file, content.data() + got, content.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failed(n < 0 ? describeFileError(errno) : "the file changed while it was read");
        got += static_cast<std::size_t>(n);
    }

    // Declared before the session, so it is destroyed after the session and everything else below.
    WorkerContext context;
    const auto session = glib::adopt(newTransferSession());
    SoupMultipart* multipart = soup_multipart_new(SOUP_FORM_MIME_TYPE_MULTIPART);
    for (const auto& [key, value] : form.params) soup_multipart_append_form_string(multipart, key.c_str(), value.c_str());
    {
        // g_bytes_new makes its own copy, so `content` can be emptied before the part is appended.
        const auto bytes = glib::adopt(g_bytes_new(content.data(), content.size()));
        content = {};
        soup_multipart_append_form_file(multipart, form.fieldName.c_str(), form.fileName.c_str(), form.mimeType.c_str(),
                                        bytes.get());
    }
    // The form once, with the type that names its boundary, for every hop that posts it.
    SoupMessageHeaders* framing = soup_message_headers_new(SOUP_MESSAGE_HEADERS_REQUEST);
    GBytes* formBytes = nullptr;
    soup_multipart_to_message(multipart, framing, &formBytes);
    const auto formBody = glib::adopt(formBytes);
    soup_multipart_free(multipart);
    const char* type = soup_message_headers_get_one(framing, "Content-Type");
    // Copied, because `type` points into `framing`, which is released next.
    const std::string formType = type ? type : SOUP_FORM_MIME_TYPE_MULTIPART;
    soup_message_headers_unref(framing);
    // Counts the whole form with its boundaries, part headers and params, so the total reported is
    // larger than the file.
    const auto formSize = static_cast<std::int64_t>(g_bytes_get_size(formBody.get()));

    // The signal handlers hold a reference to this object. It is declared before `sent`, so it
    // outlives the message kept there.
    struct Watch {
        TransferProgress state;
        ProgressThrottle throttle;
        const ProgressFunction* progress;
    } watch{{0, formSize}, {}, &progress};
    const auto origin = glib::adopt(g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
    auto prepare = [&](SoupMessage* message, int) {
        // Compared with the first URL and not with the previous hop: on a path A, B, A the headers
        // go to A both times and never to B.
        if (sameOrigin(origin.get(), soup_message_get_uri(message)))
            for (const auto& [key, value] : form.headers)
                soup_message_headers_replace(soup_message_get_request_headers(message), key.c_str(), value.c_str());
        // A redirect may turn the POST into a GET, as 303 does; such a request carries no form.
        if (std::string_view(soup_message_get_method(message)) != "POST") return;
        soup_message_set_request_body_from_bytes(message, formType.c_str(), formBody.get());
        // Each POST sends the form from its start. Without the reset, a form of 1000 bytes posted
        // to two hops would be reported as 2000 of 1000.
        watch.state.loaded = 0;
        glib::connectForLife(message, "wrote-body-data", [&watch](SoupMessage*, guint chunk) {
            watch.state.loaded += chunk;
            if (*watch.progress && watch.throttle.due()) (*watch.progress)(watch.state);
        });
    };
    auto sent = sendJudgingHops(session.get(), "POST", url, prepare, cancellable, form.judgeRedirect);
    if (!sent) return failed(sent.error().localizedDescription());

    Uploaded out;
    out.status = soup_message_get_status(sent->message.get());
    std::vector<char> buffer(65536);
    glib::OwnedError error;
    // A longer answer is cut and not refused: the last piece is trimmed to the room left, and the
    // rest stays unread.
    while (out.body.size() < kMaxAnswerBytes) {
        const gssize n = g_input_stream_read(sent->body.get(), buffer.data(), buffer.size(), cancellable, error.out());
        if (n < 0) return failed(describeTransferError(error.get()));
        if (n == 0) break;
        out.body.append(buffer.data(), std::min<std::size_t>(static_cast<std::size_t>(n), kMaxAnswerBytes - out.body.size()));
    }
    if (out.status < 200 || out.status >= 300) {
        const char* reason = soup_message_get_reason_phrase(sent->message.get());
        return failed("HTTP " + std::to_string(out.status) + " " + (reason ? reason : ""));
    }
    // Not throttled, so the last count reaches the caller even when the throttle held back the
    // final chunks.
    if (progress) progress(watch.state);
    return out;
}

} // namespace platform::services

#include "platform/http/Session.hpp"

#include "platform/http/AsioHeaders.hpp"

#include <sys/sendfile.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace platform::http {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace {

// Files go out in pieces of at most this many bytes.
constexpr std::size_t kPieceSize = 32 * 1024;

bool isParseError(const beast::error_code& ec) {
    return &ec.category() == &bhttp::make_error_code(bhttp::error::bad_target).category() &&
           ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message;
}

} // namespace

Session::Session(asio::ip::tcp::socket socket, std::shared_ptr<const Router> router,
                 std::shared_ptr<ConnectionObserver> observer, const SessionLimits& limits)
    : socket_(std::move(socket)),
      timer_(socket_.get_executor()),
      router_(std::move(router)),
      observer_(std::move(observer)),
      limits_(limits) {
    observer_->connectionOpened();
    counted_ = true;
    parser_.header_limit(limits_.headerLimit);
    parser_.body_limit(limits_.bodyLimit);
}

Session::~Session() { release(); }

// The connection counts as gone once its socket is closed, not when the last
// pending handler lets go of the session.
void Session::release() {
    if (counted_) {
        counted_ = false;
        observer_->connectionClosed();
    }
}

void Session::start() {
    beast::error_code ignored;
    socket_.set_option(asio::ip::tcp::no_delay(true), ignored);
    socket_.native_non_blocking(true, ignored);
    // The whole request must arrive within the timeout; a silent client is cut off.
    timer_.expires_after(limits_.requestTimeout);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) { self->onTimeout(ec); });
    doRead();
}

void Session::doRead() {
    bhttp::async_read(socket_, buffer_, parser_,
                      [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
}

void Session::onRead(beast::error_code ec) {
    if (ec) {
        if (isParseError(ec)) {
            Response response = statusOnly(bhttp::status::bad_request);
            addCommonHeaders(response);
            answer(std::move(response));
        } else {
            finish();
        }
        return;
    }
    answer(router_->respond(parser_.get().base()));
}

void Session::answer(Response response) {
    response_ = std::move(response);
    head_ = serializeHead(response_);
    doWrite();
}

bool Session::sendFromFile(int socketFd, ssize_t& written) {
    const std::uint64_t remaining = response_.fileLength - bodySent_;
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kPieceSize));
    const auto offset = static_cast<off_t>(response_.fileOffset + bodySent_);
    if (useSendfile_) {
        off_t position = offset;
        written = ::sendfile(socketFd, response_.file.get(), &position, piece);
        if (written >= 0 || (errno != EINVAL && errno != ENOSYS)) return true;
        useSendfile_ = false;  // a file system without sendfile: copy through memory
    }
    if (!readBuffer_) readBuffer_ = std::make_unique<char[]>(kPieceSize);
    ssize_t got = ::pread(response_.file.get(), readBuffer_.get(), piece, offset);
    if (got <= 0) {
        written = got == 0 ? 0 : -1;
        return got == 0 || errno != EINTR;
    }
    written = ::send(socketFd, readBuffer_.get(), static_cast<std::size_t>(got), MSG_NOSIGNAL);
    return true;
}

// Writes as much as the socket takes now, then waits for it to drain.
void Session::doWrite() {
    const int fd = socket_.native_handle();
    const std::uint64_t bodyLength = response_.sendBody ? response_.bodyLength() : 0;
    for (;;) {
        ssize_t written = 0;
        if (headSent_ < head_.size()) {
            const int more = bodySent_ < bodyLength ? MSG_MORE : 0;
            written = ::send(fd, head_.data() + headSent_, head_.size() - headSent_, MSG_NOSIGNAL | more);
            if (written > 0) headSent_ += static_cast<std::size_t>(written);
        } else if (bodySent_ < bodyLength) {
            if (response_.hasFileBody()) {
                if (!sendFromFile(fd, written)) {
                    finish();
                    return;
                }
                if (written == 0) {  // the file shrank under us: the answer cannot be completed
                    finish();
                    return;
                }
            } else {
                std::size_t piece = std::min(response_.body.size() - bodySent_, kPieceSize);
                written = ::send(fd, response_.body.data() + bodySent_, piece, MSG_NOSIGNAL);
            }
            if (written > 0) bodySent_ += static_cast<std::size_t>(written);
        } else {
            finish();
            return;
        }
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                awaitWritable();
            } else {
                finish();
            }
            return;
        }
    }
}

void Session::awaitWritable() {
    // A reader that stops taking bytes is dropped after the stall timeout.
    timer_.expires_after(limits_.writeStallTimeout);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) { self->onTimeout(ec); });
    socket_.async_wait(asio::socket_base::wait_write, [self = shared_from_this()](beast::error_code ec) {
        if (ec) {
            self->finish();
        } else {
            self->doWrite();
        }
    });
}

void Session::onTimeout(beast::error_code ec) {
    if (ec == asio::error::operation_aborted) return;
    beast::error_code ignored;
    socket_.close(ignored);
}

void Session::finish() {
    beast::error_code ignored;
    timer_.cancel();
    release();
    // Closing sends the FIN; the answer has been handed to the kernel whole.
    if (socket_.is_open()) socket_.close(ignored);
    response_.file.reset();
}

} // namespace platform::http

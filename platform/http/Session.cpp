#include "platform/http/Session.hpp"

#include "platform/http/AsioHeaders.hpp"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform::http {
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace {

// Bytes read into memory at a time (files on a file system without
// sendfile, listing pages).
constexpr std::size_t kPieceSize = 32 * 1024;
// Bytes handed to one sendfile(2) call. No user-space buffer holds them: the
// kernel moves file pages into the socket, and how much it takes at once is
// bounded by the socket's send buffer whatever the count. Large counts save
// calls on large files; the bound keeps one fast reader from holding its
// thread for long.
constexpr std::size_t kSendfileChunk = 1024 * 1024;

bool isParseError(const beast::error_code& ec) {
    return &ec.category() == &bhttp::make_error_code(bhttp::error::bad_target).category() &&
           ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message;
}

} // namespace

Session::Session(int fd, EventLoop& loop, std::shared_ptr<const Router> router,
                 std::shared_ptr<ConnectionObserver> observer, const SessionLimits& limits)
    : fd_(fd), loop_(loop), router_(std::move(router)), observer_(std::move(observer)), limits_(limits) {
    observer_->connectionOpened();
    startRequest();
}

Session::~Session() = default;

// A parser per request. Not eager: put() stops at the end of the head, which
// is all an answer needs. A body is never parsed (see readSome), so its
// declared size is no reason to refuse the head; what is read of it after
// the answer is bounded by the linger limits.
void Session::startRequest() {
    parser_.emplace();
    parser_->header_limit(limits_.headerLimit);
    parser_->body_limit(boost::none);
}

void Session::start() {
    deadline = std::chrono::steady_clock::now() + limits_.requestTimeout;
    loop_.track(this);
    readSome();
}

void Session::onEvents(std::uint32_t) {
    if (draining_) {
        drain();
    } else if (writing_) {
        if (doWrite() == Step::Next) readSome();
    } else {
        readSome();
    }
}

void Session::onDeadline() { finish(); }

// Reads and parses until the request head is whole, the socket has nothing
// more for now (then the loop calls again), or the request is refused. Only
// GET and HEAD are served and neither has any use for a body, so the answer
// is made from the head: a 501 for another method is not turned into a 400
// by a body over the limit, and a GET whose declared body never comes is not
// kept waiting for it. With keep-alive the next request is read on from
// the same buffer, in this loop rather than by recursion, however many a
// client sends at once.
void Session::readSome() {
    beast::error_code ec;
    for (;;) {
        if (buffer_.size() > 0) {
            if (idle) {
                // The next request has begun: it must arrive whole in time.
                idle = false;
                deadline = std::chrono::steady_clock::now() + limits_.requestTimeout;
            }
            buffer_.consume(parser_->put(buffer_.data(), ec));
            if (!ec && parser_->is_header_done()) {
                if (answer(router_->respond(parser_->get().base())) != Step::Next) return;
                continue;
            }
            if (ec && ec != bhttp::error::need_more) break;
            if (!ec) continue;
            ec = {};
        }
        if (buffer_.size() == buffer_.max_size()) {
            ec = bhttp::error::buffer_overflow;
            break;
        }
        auto space = buffer_.prepare(buffer_.max_size() - buffer_.size());
        ssize_t got = ::recv(fd_, space.data(), space.size(), 0);
        if (got > 0) {
            buffer_.commit(static_cast<std::size_t>(got));
            continue;
        }
        if (got == 0) {
            if (!parser_->got_some()) {
                ec = bhttp::error::end_of_stream;
            } else {
                parser_->put_eof(ec);
            }
            if (!ec && parser_->is_header_done()) {
                if (answer(router_->respond(parser_->get().base())) != Step::Next) return;
                continue;  // the client has stopped sending: the next read ends it
            }
            finish();  // the peer hung up before the request was whole (or, idle, closed)
            return;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!waitFor(EPOLLIN)) finish();
            return;
        }
        finish();
        return;
    }
    if (!isParseError(ec)) {
        finish();
        return;
    }
    Response response = statusOnly(bhttp::status::bad_request);
    addCommonHeaders(response);
    answer(std::move(response));
}

Session::Step Session::answer(Response response) {
    // Keep-alive only after a request read whole whose client did not ask
    // to close (HTTP/1.0 asks by default); every other answer ends its
    // connection as before.
    keepAlive_ = limits_.keepAlive && parser_->is_done() && parser_->get().keep_alive() &&
                 observer_->keepsIdleConnections();
    // Bytes of the request may still be on their way (a body, or what
    // follows a refused head); closing with them unread would reset the
    // connection and could destroy the answer at the client.
    linger_ = !keepAlive_ && (!parser_->is_done() || buffer_.size() > 0);
    writing_ = true;
    response_ = std::move(response);
    if (keepAlive_) keepConnection();
    head_ = serializeHead(response_);
    chooseBodyPath();
    return doWrite();
}

// What a kept connection's answer says and needs: its end must be plain
// from its length, since no close marks it, and nothing may hold its last
// segment back, since no close pushes it out.
void Session::keepConnection() {
    using Seconds = std::chrono::duration<double>;
    const auto idleSeconds = static_cast<long>(std::chrono::duration_cast<Seconds>(limits_.idleTimeout).count());
    response_.headers.set(bhttp::field::connection, "keep-alive");
    response_.headers.set(bhttp::field::keep_alive, "timeout=" + std::to_string(std::max(idleSeconds, 1L)));
    const auto status = response_.status;
    if (response_.headers.find(bhttp::field::content_length) == response_.headers.end() &&
        status != bhttp::status::not_modified && status != bhttp::status::no_content) {
        response_.headers.set(bhttp::field::content_length, std::to_string(response_.sendBody ? response_.bodyLength() : 0));
    }
    if (!noDelay_) {
        noDelay_ = true;
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }
}

// The answer is out whole: the cork lets go of its tail now, and the
// connection waits for the next request, idle until its first byte (which
// may be in the buffer already).
void Session::awaitNextRequest() {
    if (corked_) {
        const int off = 0;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &off, sizeof off);
        corked_ = false;
    }
    writing_ = false;
    keepAlive_ = false;
    response_ = Response{};
    head_.clear();
    headSent_ = 0;
    bodySent_ = 0;
    useSendfile_ = false;
    pieceBegin_ = pieceEnd_ = 0;
    startRequest();
    idle = buffer_.size() == 0;
    deadline = std::chrono::steady_clock::now() + (idle ? limits_.idleTimeout : limits_.requestTimeout);
    loop_.track(this);
}

// Edge-triggered: the loop reports each time the socket becomes ready again.
bool Session::waitFor(std::uint32_t events) {
    events |= EPOLLET;
    if (registered_ == events) return true;
    epoll_event event{};
    event.events = events;
    event.data.ptr = static_cast<EventWatcher*>(this);
    if (::epoll_ctl(loop_.epollFd(), registered_ ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, fd_, &event) != 0) return false;
    registered_ = events;
    return true;
}

// Nagle's algorithm would hold the last short segment of what is queued
// until the peer acknowledges the rest, and a peer that delays its
// acknowledgements stalls the answer. An answer that fits the socket at once
// needs nothing (closing pushes it out); one that has to wait turns it off,
// which also sends what is held now. A corked answer needs neither: the
// cork holds only what does not fill a segment, and closing sends it.
bool Session::pushQueued() {
    if (noDelay_ || corked_) return true;
    noDelay_ = true;
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return true;
}

// Large file bodies go by sendfile(2), which pushes out what it has queued
// at the end of each call: with nothing held back, the FIN that closing
// sends would go in a segment of its own. Corked, the tail of the answer
// waits for it and both leave together, one segment fewer per connection.
// A very large body fills the socket's queue as far as the kernel lets it
// grow, with no limit on unsent bytes: the kernel then sends most of it
// while processing the reader's acknowledgements, not from this thread, so
// an answer costs the server about half the CPU time it costs with a small
// limit, which pays when the server's cores are the scarce ones.
void Session::chooseBodyPath() {
    useSendfile_ = response_.sendBody && response_.hasFileBody() && response_.fileLength > kPieceSize;
    if (!useSendfile_) return;
    const int on = 1;
    corked_ = ::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &on, sizeof on) == 0;
}

ssize_t Session::sendFile() {
    off_t position = static_cast<off_t>(response_.fileOffset + bodySent_);
    const std::uint64_t remaining = response_.fileLength - bodySent_;
    ssize_t written = ::sendfile(fd_, response_.file.get(), &position,
                                 static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kSendfileChunk)));
    if (written < 0 && (errno == EINVAL || errno == ENOSYS)) {
        useSendfile_ = false;  // a file system without sendfile: copy through memory
        errno = EINTR;         // the caller tries again, by the other path
    }
    return written;
}

// The next bytes of a file body in memory, read a piece at a time: false
// when the file cannot be read, or has shrunk under us (the answer cannot be
// completed).
bool Session::bufferFilePiece() {
    if (bodySent_ < pieceEnd_) return true;
    if (!readBuffer_) readBuffer_ = std::make_unique<char[]>(kPieceSize);
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(response_.fileLength - bodySent_, kPieceSize));
    for (;;) {
        ssize_t got = ::pread(response_.file.get(), readBuffer_.get(), piece,
                              static_cast<off_t>(response_.fileOffset + bodySent_));
        if (got > 0) {
            pieceBegin_ = bodySent_;
            pieceEnd_ = bodySent_ + static_cast<std::uint64_t>(got);
            return true;
        }
        if (got < 0 && errno == EINTR) continue;
        return false;
    }
}

// What is left of the head and the next bytes of an in-memory body (a
// string, or a piece of a small file), in one call. A call says more is
// coming unless it hands over the answer's last bytes on a kept connection:
// otherwise the answer ends with the close, which sends what is held
// together with the FIN.
ssize_t Session::sendGathered(std::uint64_t bodyLength) {
    iovec parts[2];
    std::size_t count = 0;
    if (headSent_ < head_.size()) {
        parts[count++] = {head_.data() + headSent_, head_.size() - headSent_};
    }
    if (bodySent_ < bodyLength) {
        if (response_.hasFileBody()) {
            if (!bufferFilePiece()) return 0;
            parts[count++] = {readBuffer_.get() + (bodySent_ - pieceBegin_), static_cast<std::size_t>(pieceEnd_ - bodySent_)};
        } else {
            auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(response_.body.size() - bodySent_, kPieceSize));
            parts[count++] = {response_.body.data() + bodySent_, piece};
        }
    }
    std::size_t queued = 0;
    for (std::size_t i = 0; i < count; ++i) queued += parts[i].iov_len;
    const bool last = headSent_ + bodySent_ + queued == head_.size() + bodyLength;
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = count;
    return ::sendmsg(fd_, &message, MSG_NOSIGNAL | (last && keepAlive_ ? 0 : MSG_MORE));
}

// Writes as much as the socket takes now, then waits for it to drain.
Session::Step Session::doWrite() {
    const std::uint64_t bodyLength = response_.sendBody ? response_.bodyLength() : 0;
    for (;;) {
        if (headSent_ == head_.size() && bodySent_ == bodyLength) {
            if (keepAlive_) {
                awaitNextRequest();
                return Step::Next;
            }
            if (linger_) {
                startDraining();
            } else {
                finish();
            }
            return Step::Done;
        }
        ssize_t written = 0;
        if (headSent_ == head_.size() && useSendfile_) {
            written = sendFile();
        } else if (useSendfile_) {
            written = ::send(fd_, head_.data() + headSent_, head_.size() - headSent_, MSG_NOSIGNAL | MSG_MORE);
        } else {
            written = sendGathered(bodyLength);
        }
        if (written == 0) {
            finish();  // nothing left to read of a file that shrank
            return Step::Done;
        }
        if (written < 0) {
            if (errno == EINTR) continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && pushQueued() && waitFor(EPOLLOUT)) {
                // A reader that stops taking bytes is dropped after the stall timeout.
                deadline = std::chrono::steady_clock::now() + limits_.writeStallTimeout;
                loop_.track(this);
                return Step::Done;
            }
            finish();
            return Step::Done;
        }
        auto count = static_cast<std::size_t>(written);
        const std::size_t toHead = std::min(count, head_.size() - headSent_);
        headSent_ += toHead;
        bodySent_ += count - toHead;
    }
}

// The answer is out: the FIN goes now, and what the client still sends is
// read and dropped until it closes too, for a bounded time and amount.
void Session::startDraining() {
    ::shutdown(fd_, SHUT_WR);
    writing_ = false;
    draining_ = true;
    buffer_.clear();
    deadline = std::chrono::steady_clock::now() + limits_.lingerTimeout;
    loop_.track(this);
    drain();
}

void Session::drain() {
    for (;;) {
        auto space = buffer_.prepare(buffer_.max_size());
        ssize_t got = ::recv(fd_, space.data(), space.size(), 0);
        if (got > 0) {
            drained_ += static_cast<std::uint64_t>(got);
            if (drained_ > limits_.lingerBytes) break;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(EPOLLIN)) return;
        break;
    }
    finish();
}

// The count drops before the socket closes, so whoever sees the close sees
// the count without it. Closing sends the FIN after whatever is queued (the
// answer has been handed over whole). The socket leaves the set explicitly
// first: close(2) drops an epoll registration only with the last reference
// to the socket, and a child forked just now (a web engine's helper, before
// its exec) holds one, so a later event would name the freed session.
void Session::finish() {
    loop_.untrack(this);
    if (registered_) ::epoll_ctl(loop_.epollFd(), EPOLL_CTL_DEL, fd_, nullptr);
    observer_->connectionClosed();
    ::close(fd_);
    delete this;
}

} // namespace platform::http

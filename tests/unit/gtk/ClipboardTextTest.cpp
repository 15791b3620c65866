// The clipboard's text provider on pipes, as a paste in another program or
// in the app reads it: the whole text through any stream, and readers that
// stop reading hold at most a few transfers.

#include "platform/glib/Ownership.hpp"
#include "platform/gtk/ClipboardText.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::gtk {
namespace {

using glib::adopt;

std::string numberedLines(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + "\n";
    text.resize(size);
    return text;
}

// One paste: the provider writes into a socket whose other end the test
// reads (a pipe, as GDK hands a paste in the app or on Wayland).
struct Paste {
    int readEnd = -1;
    glib::Ref<GSocketConnection> connection;
    GOutputStream* stream = nullptr;  // the connection's, or a filter over it the test holds
    std::optional<bool> succeeded;
    std::string error;

    Paste() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) throw std::runtime_error("socketpair");
        readEnd = fds[0];
        ::fcntl(readEnd, F_SETFL, O_NONBLOCK);
        const auto socket = adopt(g_socket_new_from_fd(fds[1], nullptr));
        connection = adopt(g_socket_connection_factory_create_connection(socket.get()));
        stream = g_io_stream_get_output_stream(G_IO_STREAM(connection.get()));
    }
    ~Paste() { ::close(readEnd); }
    void start(GdkContentProvider* provider, const char* mime) {
        gdk_content_provider_write_mime_type_async(
            provider, mime, stream, G_PRIORITY_DEFAULT, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* self = static_cast<Paste*>(data);
                glib::OwnedError failure;
                self->succeeded = gdk_content_provider_write_mime_type_finish(GDK_CONTENT_PROVIDER(source), result,
                                                                             failure.out()) == TRUE;
                if (failure) self->error = failure.message();
            },
            this);
    }
    // Reads what is there now; true at the end of the text.
    bool drain(std::string& into) const {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
            if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
            else return n == 0;
        }
    }
};

void spin(int rounds) {
    for (int i = 0; i < rounds; ++i) g_main_context_iteration(nullptr, FALSE);
}

TEST(ClipboardText, APasteReadsTheWholeTextWhileTheLoopRuns) {
    const std::string text = numberedLines(3 << 20);
    const auto owned = adopt(newClipboardTextProvider(text));
    GdkContentProvider* provider = owned.get();
    for (const char* mime : {"text/plain;charset=utf-8", "text/plain"}) {
        Paste paste;
        paste.start(provider, mime);
        std::string read;
        for (int i = 0; i < 100000 && !paste.drain(read); ++i) g_main_context_iteration(nullptr, FALSE);
        EXPECT_TRUE(read == text) << mime << ": " << read.size() << " bytes";
        spin(10);
        EXPECT_EQ(paste.succeeded, std::optional<bool>(true)) << paste.error;
    }
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    ASSERT_TRUE(gdk_content_provider_get_value(provider, &value, nullptr));
    EXPECT_TRUE(g_value_get_string(&value) == text);
    g_value_unset(&value);
    Paste other;
    other.start(provider, "image/png");
    spin(10);
    EXPECT_EQ(other.succeeded, std::optional<bool>(false));
}

// GDK hands the legacy X11 targets a converter stream over its own, which
// it writes on a worker thread and would close on the main thread: only a
// text that fits in one X11 transfer goes that way.
TEST(ClipboardText, AConverterStreamGetsOnlyATextThatFitsInOneTransfer) {
    for (const auto& [size, served] : {std::pair{std::size_t{128} << 10, true}, std::pair{(std::size_t{128} << 10) + 1, false}}) {
        const std::string text = numberedLines(size);
        const auto owned = adopt(newClipboardTextProvider(text));
        GdkContentProvider* provider = owned.get();
        Paste paste;
        const auto converter = adopt(g_charset_converter_new("UTF-8", "UTF-8", nullptr));
        const auto filter = adopt(g_converter_output_stream_new(paste.stream, G_CONVERTER(converter.get())));
        paste.stream = filter.get();
        paste.start(provider, "text/plain;charset=utf-8");
        std::string read;
        for (int i = 0; i < 100000 && !paste.succeeded; ++i) {
            paste.drain(read);
            g_main_context_iteration(nullptr, FALSE);
        }
        for (int i = 0; i < 100000 && served && read.size() < text.size(); ++i) {
            paste.drain(read);
            g_main_context_iteration(nullptr, FALSE);
        }
        EXPECT_EQ(paste.succeeded, std::optional<bool>(served)) << size << ": " << paste.error;
        if (served) EXPECT_TRUE(read == text) << read.size() << " bytes";
        else EXPECT_EQ(paste.error, "A text this large is only offered as UTF-8");
    }
}

TEST(ClipboardText, ReadersThatStopHoldAtMostEightTransfers) {
    const std::string text = numberedLines(1 << 20);
    const auto owned = adopt(newClipboardTextProvider(text));
    GdkContentProvider* provider = owned.get();
    std::vector<std::unique_ptr<Paste>> stalled;
    for (int i = 0; i < 8; ++i) {
        stalled.push_back(std::make_unique<Paste>());
        stalled.back()->start(provider, "text/plain;charset=utf-8");
    }
    spin(100);  // each fills its pipe and waits for a reader that never comes
    for (const auto& paste : stalled) EXPECT_FALSE(paste->succeeded);
    Paste refused;
    refused.start(provider, "text/plain;charset=utf-8");
    spin(10);
    EXPECT_EQ(refused.succeeded, std::optional<bool>(false));
    EXPECT_EQ(refused.error, "Too many pastes of this text under way");
    // One reader reads on: its paste ends whole, and makes room for another.
    std::string read;
    for (int i = 0; i < 100000 && !stalled[0]->drain(read); ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_TRUE(read == text) << read.size() << " bytes";
    spin(10);
    EXPECT_EQ(stalled[0]->succeeded, std::optional<bool>(true)) << stalled[0]->error;
    Paste next;
    next.start(provider, "text/plain;charset=utf-8");
    spin(10);
    EXPECT_NE(next.error, "Too many pastes of this text under way");
}

} // namespace
} // namespace platform::gtk

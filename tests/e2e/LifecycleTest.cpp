// The window minimised is the app in the background: the server stops
// listening, and listens again on the same port once the window is back.

#include "e2e/Fixture.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {
namespace {

using LifecycleE2e = E2eTest;

// Whether a socket that allows address and port reuse can bind the port on
// the IPv4 or the IPv6 loopback address.
bool anotherSocketBinds(int port) {
    bool bound = false;
    for (int family : {AF_INET, AF_INET6}) {
        int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof on);
        int rc = -1;
        if (family == AF_INET6) {
            sockaddr_in6 sa{};
            sa.sin6_family = AF_INET6;
            sa.sin6_port = htons(static_cast<std::uint16_t>(port));
            sa.sin6_addr = in6addr_loopback;
            rc = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        } else {
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(static_cast<std::uint16_t>(port));
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            rc = ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        }
        bound = bound || rc == 0;
        ::close(fd);
    }
    return bound;
}

TEST_F(LifecycleE2e, MinimiseStopsTheServerAndRestoreResumesItOnTheSamePort) {
    App& app = launch(std::string());
    int port = app.port();
    ASSERT_GT(port, 0) << app.transcript();
    ASSERT_EQ(httpStatus(port), 200);
    std::string window = app.window();

    // No window manager under Xvfb: unmapping is minimising (GDK reports it so).
    ASSERT_TRUE(unmapWindow(window));
    // The server waits until no connection has been open for a second, and
    // the web view's keep-alive connection may take until its idle timeout;
    // the probes leave it more than a second between them.
    EXPECT_TRUE(eventually([&] { return httpStatus(port) == 0; }, 30s, 1500ms))
        << "still answering on " << port << " while minimised\n" << app.transcript();
    // The port stays the app's: another program cannot take it meanwhile.
    EXPECT_FALSE(anotherSocketBinds(port)) << "port " << port << " could be taken while minimised";

    ASSERT_TRUE(mapWindow(window));
    EXPECT_TRUE(eventually([&] { return httpStatus(port) == 200; }, 15s, 200ms))
        << "not answering on " << port << " after the restore\n" << app.transcript();
    EXPECT_TRUE(app.process().running());
}

} // namespace
} // namespace e2e

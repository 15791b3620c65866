// Links for the desktop's opener, in the real app: the handler is a stand-in
// mail program and browser of the test's own, in the app's private XDG
// folders, which writes down every link it is given.

#include "e2e/Fixture.hpp"

#include <filesystem>
#include <fstream>
#include <vector>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using SystemOpenerE2e = E2eTest;

std::string steps(const std::string& list) { return "window.SCENARIO = { steps: [" + list + "] };"; }

TEST_F(SystemOpenerE2e, AnAttachmentOrAControlCharacterNeverReachesTheMailProgram) {
    App app({steps("{service: 'Browser', action: 'open', args: ['mailto:a@example.org?attach=/etc/passwd', '_system'], delay: 1500},"
                   "{service: 'Browser', action: 'open', args: ['https://example.org/a\\nb', '_system']},"
                   "{service: 'Browser', action: 'open', args: ['mailto:a@example.org?subject=hello', '_system']}"),
             {}});
    const fs::path xdg = fs::path(app.bundleDir()).parent_path() / "xdg";
    const fs::path seen = xdg / "handed.txt";
    const fs::path handler = xdg / "test-mail.sh";
    std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << seen.string() << "'\n";
    fs::permissions(handler, fs::perms::owner_all);
    fs::create_directories(xdg / "data/applications");
    std::ofstream(xdg / "data/applications/test-mail.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test mail\nExec=" << handler.string()
        << " %u\nMimeType=x-scheme-handler/mailto;x-scheme-handler/https;\n";
    std::ofstream(xdg / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/mailto=test-mail.desktop\nx-scheme-handler/https=test-mail.desktop\n";

    EXPECT_TRUE(app.waitConsole("result open ERROR \"A mailto link may not attach files (attach or attachment).\"", 20s))
        << app.transcript();
    EXPECT_TRUE(app.waitConsole("result open ERROR \"The url must not hold control characters.\"", 10s))
        << app.transcript();
    ASSERT_TRUE(app.waitConsole("result open OK", 10s)) << app.transcript();
    // The plain link arrives; it is the only one that ever did.
    EXPECT_TRUE(eventually([&] {
        std::ifstream in(seen);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines == std::vector<std::string>{"mailto:a@example.org?subject=hello"};
    }, 10s)) << app.transcript();
}

} // namespace
} // namespace e2e

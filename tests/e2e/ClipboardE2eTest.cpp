// A large copy on the X clipboard: another program pastes it whole, in the
// clipboard's increments, while the app's main loop goes on answering.

#include "e2e/Fixture.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using ClipboardE2e = E2eTest;

// The same text as the page's makeText: numbered lines, cut at `size` bytes,
// so a lost, doubled or reordered increment shows.
std::string expectedText(std::size_t size) {
    std::string text;
    text.reserve(size + 32);
    for (std::size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + "\n";
    text.resize(size);
    return text;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The page copies `size` bytes, then writes a console line every 100 ms; the
// main loop prints them, so they stop when it is stuck.
std::string copyScenario(std::size_t size) {
    return "window.SCENARIO = {};\n"
           "window.addEventListener('load', () => {\n"
           "  let text = '';\n"
           "  for (let i = 0; text.length < " + std::to_string(size) + "; i++) text += 'line ' + i + '\\n';\n"
           "  text = text.slice(0, " + std::to_string(size) + ");\n"
           "  window.shell.call('Clipboard', 'copy', [text])\n"
           "    .then(() => console.log('e2e: copied ' + text.length))\n"
           "    .then(() => window.shell.call('Clipboard', 'paste', []))\n"
           "    .then((back) => console.log('e2e: pasted back ' + (back === text ? 'the same' : 'another text')),\n"
           "          (e) => console.log('e2e: failed ' + e.message));\n"
           "  let tick = 0;\n"
           "  setInterval(() => console.log('e2e: tick ' + tick++), 100);\n"
           "});";
}

TEST_F(ClipboardE2e, LargeCopiesPasteWholeInAnotherProgramWhileTheAppAnswers) {
    for (std::size_t size : {std::size_t{1} << 20, std::size_t{16} << 20}) {
        SCOPED_TRACE(std::to_string(size >> 20) + " MiB");
        app_.reset();
        // The page pastes back as it loads, outside a gesture (PermissionsE2e has the gesture).
        App::Options options;
        options.scenario = copyScenario(size);
        options.config = bundleConfigWith("\"permissions\": {\"scopes\": {\"Clipboard\": {\"pasteWithoutGesture\": true}}}");
        App& app = launch(options);
        ASSERT_TRUE(app.waitConsole("copied " + std::to_string(size), 30s)) << app.transcript();
        EXPECT_TRUE(app.waitConsole("pasted back the same", 10s)) << app.transcript();
        const fs::path pasted = fs::path(app.bundleDir()).parent_path() / "pasted.txt";
        // Twice: the first paste may meet a transfer state the second must not inherit.
        for (int attempt = 0; attempt < 2; ++attempt) {
            Child paste({"/bin/sh", "-c", "exec xclip -selection clipboard -o > '" + pasted.string() + "'"});
            // While the other program reads, the page's lines keep coming.
            bool answered = true;
            while (paste.running()) {
                const std::size_t before = app.out().count("e2e: tick ");
                std::this_thread::sleep_for(1s);
                if (paste.running() && app.out().count("e2e: tick ") == before) answered = false;
                if (!answered) break;
            }
            EXPECT_TRUE(answered) << "the main loop stopped during the paste\n" << app.transcript();
            auto status = paste.wait(60s);
            ASSERT_TRUE(status) << "the paste did not finish";
            EXPECT_EQ(*status, 0);
            const std::string text = readFile(pasted);
            EXPECT_EQ(text.size(), size);
            EXPECT_TRUE(text == expectedText(size)) << "the pasted text differs";
            const std::size_t ticks = app.out().count("e2e: tick ");
            EXPECT_TRUE(eventually([&] { return app.out().count("e2e: tick ") > ticks + 2; }, 5s))
                << "the main loop stopped after the paste\n" << app.transcript();
        }
    }
}

} // namespace
} // namespace e2e

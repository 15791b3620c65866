// config.json's permissions on the real app: what a page is not granted is
// refused with the missing grant named, and the clipboard is read only within
// a real user gesture.

#include "e2e/Fixture.hpp"

#include <filesystem>

namespace e2e {
namespace {

using PermissionsE2e = E2eTest;

// Each entry sets up one outcome of the scenario. Device is a plugin but has no allow entry, so
// its call is refused. "Files.*" would cover Files.remove, but deny wins over allow. The scopes
// narrow what is allowed: Files.writeText passes for the base "data" and fails for "documents".
constexpr const char* kConfig = R"({
  "startPage": "index.html",
  "plugins": { "Device": "Device", "Files": "Files", "FileTransfer": "FileTransfer", "Clipboard": "Clipboard" },
  "allowNavigation": ["http://localhost:*", "http://127.0.0.1:*", "about:blank"],
  "permissions": {
    "allow": ["Files.*", "FileTransfer.download", "Clipboard.paste"],
    "deny": ["Files.remove"],
    "scopes": {
      "Files": { "bases": ["data"] },
      "FileTransfer": { "download": ["https://downloads.example.invalid/*"] }
    }
  }
})";

// The steps run as the page loads; a click anywhere pastes.
constexpr const char* kScenario = R"(window.SCENARIO = { steps: [
  {service: 'Device', action: 'info', args: []},
  {service: 'Files', action: 'writeText', args: ['data', 'granted.txt', 'in data']},
  {service: 'Files', action: 'writeText', args: ['documents', 'outside.txt', 'not here']},
  {service: 'Files', action: 'remove', args: ['data', 'granted.txt']},
  {service: 'FileTransfer', action: 'download', args: ['https://elsewhere.example.invalid/a.zip', 'data', 'a.zip']},
  {service: 'Clipboard', action: 'paste', args: []}
] };
document.addEventListener('click', () => {
  window.shell.call('Clipboard', 'paste', []).then(
    (text) => console.log('e2e: clicked paste OK ' + JSON.stringify(text)),
    (error) => console.log('e2e: clicked paste ERROR ' + JSON.stringify(error.message)));
});
)";

TEST_F(PermissionsE2e, WhatIsNotGrantedIsRefusedAndPasteWaitsForARealClick) {
    App::Options options;
    options.scenario = kScenario;
    options.config = kConfig;
    options.devMode = true;  // the audit lines
    App& app = launch(options);
    // The steps have all reported by this line, so the waits for their results below can be as
    // short as a second.
    ASSERT_TRUE(app.waitConsole("steps done", 20s)) << app.transcript();

    const std::string refusal = "Not allowed: config.json's permissions do not grant ";
    EXPECT_TRUE(app.waitConsole("result info ERROR \"" + refusal + "Device.info.\"", 1s)) << app.transcript();
    EXPECT_TRUE(app.waitConsole("result writeText OK null", 1s)) << app.transcript();
    // The console shows the error as a JSON string, so quotes inside the message arrive with a
    // backslash, hence the double escaping here.
    EXPECT_TRUE(app.waitConsole("result writeText ERROR \"" + refusal +
                                    "the base folder \\\"documents\\\" (scopes.Files.bases).\"",
                                1s))
        << app.transcript();
    // The text stops in the middle of the message, so only its start and the rule it names are
    // checked.
    EXPECT_TRUE(app.waitConsole("result remove ERROR \"" + refusal + "Files.remove (\\\"deny\\\" holds", 1s))
        << app.transcript();
    // FileTransfer.download itself is allowed; the refusal comes from the scope, whose only
    // pattern names another host.
    EXPECT_TRUE(app.waitConsole("result download ERROR \"" + refusal +
                                    "a download from https://elsewhere.example.invalid/a.zip "
                                    "(scopes.FileTransfer.download).\"",
                                1s))
        << app.transcript();
    // Clipboard.paste is in the allow list too, but this step ran from the page's load and not
    // from a click.
    EXPECT_TRUE(app.waitConsole("result paste ERROR \"" + refusal + "Clipboard.paste outside a user gesture", 1s))
        << app.transcript();
    // Nothing of the refused calls reached the disk.
    EXPECT_TRUE(std::filesystem::exists(app.libraryDir() + "/files/granted.txt")) << app.transcript();
    // The base folder itself is missing, so the refusal came before anything was created for the
    // write.
    EXPECT_FALSE(std::filesystem::exists(app.libraryDir() + "/documents")) << app.transcript();

    // The same paste from a real click answers.
    auto other = run({"sh", "-c", "printf 'from xclip' | xclip -selection clipboard -i >/dev/null 2>&1"});
    // The status is that of xclip, the last command in the pipe. It leaves a background process
    // that owns the selection and hands over the text when the app pastes.
    ASSERT_EQ(other.status, 0) << other.errors;
    // The page listens on the whole document, so any point would do. Its handler logs "clicked
    // paste", which keeps this answer apart from the "result paste" of the refused step.
    ASSERT_TRUE(click(app.window(), kWidth / 2, kHeight / 2));
    EXPECT_TRUE(app.waitConsole("clicked paste OK \"from xclip\"", 10s)) << app.transcript();

    // Dev mode's audit: each decision once, with its rule.
    for (const char* line : {"Grant: Device.info refused (no allow entry)",
                             "Grant: Files.writeText allowed (allow \"Files.*\")",
                             "Grant: Files.writeText writing to the base \"documents\" refused (not in scopes.Files.bases)",
                             "Grant: Files.remove refused (deny \"Files.remove\")",
                             "Grant: Clipboard.paste without a user gesture refused (no user gesture)",
                             "Grant: Clipboard.paste within a user gesture allowed (user gesture)"})
        EXPECT_EQ(app.out().count(line), 1u) << line << "\n" << app.transcript();
}

} // namespace
} // namespace e2e

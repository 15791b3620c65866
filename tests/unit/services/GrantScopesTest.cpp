// The permissions' scopes as the services apply them: what each action does
// with a base folder, a transfer's address, a link handed to the desktop and
// a paste outside a gesture, refused before anything is opened or sent.

#include "unit/services/ServicesFixture.hpp"

#include "platform/services/files/FileStore.hpp"
#include "platform/services/files/FilesService.hpp"
#include "platform/services/files/FileServicePlugin.hpp"
#include "platform/services/interaction/BrowserService.hpp"
#include "platform/services/interaction/ClipboardService.hpp"
#include "platform/services/transfer/FileTransferService.hpp"
#include "platform/services/zip/ZipService.hpp"

using namespace platform::services;
using platform::shell::CommandStatus;

namespace {

// Lets a test choose the permissions first and then call services under them; grant() may be
// called again within one test to replace them.
class GrantScopesTest : public ServicesTest {
protected:
    // A main view whose config.json has this permissions member.
    void grant(const std::string& permissions) {
        // The permissions are pasted in as raw JSON, so the argument must be a complete JSON
        // value. The file is written before the new shell is built from the bundle, so that the
        // shell finds these permissions there.
        writeConfig(R"({"allowNavigation": ["http://localhost:*"], "permissions": )" + permissions + "}");
        window->setRootViewController(nullptr);
        shell = std::make_shared<platform::shell::ShellViewController>(bundle.path());
        shell->setStartPage("http://localhost:64000/");
        window->setRootViewController(shell);
        // Lets work that was queued while the shell was being installed finish before a test makes
        // its first call.
        MainQueue::shared().drain();
    }
};

// The start shared by the refusals below; a case spells out only what follows it.
constexpr const char* kRefusal = "Not allowed: config.json's permissions do not grant ";

TEST_F(GrantScopesTest, EachServiceRefusesWhatItsScopeDoesNotGrant) {
    // "cache" is granted but read-only, while "documents" and "temporary" are not granted at all.
    // The empty upload list grants no address, and Clipboard is left out, so paste falls back to
    // needing a gesture.
    grant(R"({"scopes": {
        "Files": {"bases": ["data", "cache"], "readOnly": ["cache"]},
        "FileTransfer": {"download": ["https://downloads.example.invalid/*"], "upload": []},
        "Browser": {"systemSchemes": ["https"]}}})");
    auto files = make<FilesService>();
    auto transfer = make<FileTransferService>();
    auto zip = make<ZipService>();
    auto browser = make<BrowserService>();
    auto clipboard = make<ClipboardService>();
    // The backslashes are part of the expected text: answers are compared as encoded JSON, where a
    // quote inside a string is written \".
    const std::string readOnly = R"(writing to the base folder \"cache\" (it is read-only by scopes.Files.readOnly).)";
    // The call is kept as a function, so building the table runs nothing and the loop can count
    // the answers around each call.
    struct Case {
        std::function<void()> run;
        std::string refusal;  // after "Not allowed: ... do not grant "
    };
    // Three rows mark the edges of a scope. The host "downloads.example.invalid.evil.test" begins
    // with the granted host but is another one, so a match on the bare host prefix would let it
    // through. The upload goes to an address granted for download, which shows that the two lists
    // are separate. And basePath is refused for "temporary" although it reads no file, as the path
    // alone is covered by the grant.
    const Case cases[] = {
        {[&] { call(*files, "writeText", R"(["cache", "a.txt", "x"])"); }, readOnly},
        {[&] { call(*files, "appendBytes", R"(["cache", "a.bin", "eA=="])"); }, readOnly},
        {[&] { call(*files, "mkdir", R"(["cache", "d"])"); }, readOnly},
        {[&] { call(*files, "remove", R"(["cache", "a.txt"])"); }, readOnly},
        // A move takes the item out of its base; a copy or a move may not put one into it.
        {[&] { call(*files, "move", R"(["cache", "a.txt", "data", "a.txt"])"); }, readOnly},
        {[&] { call(*files, "move", R"(["data", "a.txt", "cache", "a.txt"])"); }, readOnly},
        {[&] { call(*files, "copy", R"(["data", "a.txt", "cache", "a.txt"])"); }, readOnly},
        {[&] { call(*files, "readText", R"(["documents", "a.txt"])"); },
         R"(the base folder \"documents\" (scopes.Files.bases).)"},
        {[&] { call(*files, "basePath", R"(["temporary"])"); }, R"(the base folder \"temporary\" (scopes.Files.bases).)"},
        {[&] { call(*zip, "unzip", R"(["data", "a.zip", "cache", "out"])"); }, readOnly},
        {[&] { call(*transfer, "download", R"(["https://downloads.example.invalid/a", "cache", "a"])"); }, readOnly},
        {[&] { call(*transfer, "download", R"(["https://elsewhere.example.invalid/a", "data", "a"])"); },
         "a download from https://elsewhere.example.invalid/a (scopes.FileTransfer.download)."},
        {[&] { call(*transfer, "download", R"(["https://downloads.example.invalid.evil.test/a", "data", "a"])"); },
         "a download from https://downloads.example.invalid.evil.test/a (scopes.FileTransfer.download)."},
        {[&] { call(*transfer, "upload", R"(["https://downloads.example.invalid/up", "data", "a"])"); },
         "an upload to https://downloads.example.invalid/up (scopes.FileTransfer.upload)."},
        {[&] { call(*browser, "open", R"(["mailto:a@example.com", "_system"])"); },
         R"(opening \"mailto\" links outside the app (scopes.Browser.systemSchemes).)"},
        {[&] { call(*clipboard, "paste", "[]"); },
         "Clipboard.paste outside a user gesture (scopes.Clipboard.pasteWithoutGesture; or call it from a click or "
         "key handler)."},
    };
    for (const auto& c : cases) {
        const auto before = answered();
        c.run();
        SCOPED_TRACE(c.refusal);
        // Exactly one answer per call, and it must be there as soon as the call returns. The test
        // stops here otherwise, because last() would still hold the answer of the case before.
        ASSERT_EQ(answered(), before + 1);
        EXPECT_EQ(last().status, CommandStatus::Error);
        EXPECT_EQ(last().value, "\"" + std::string(kRefusal) + c.refusal + "\"");
    }
    // What the scope grants goes on to the service's own checks.
    call(*browser, "open", R"(["https://example.com/", "_system"])");
    // The https link passes the scope and fails only for want of a desktop, so this text shows
    // that the scope check let it through.
    EXPECT_EQ(last().value, R"("There is no desktop to open links on (running headless).")");
    // With a user gesture the same paste that was refused in the table succeeds, though the
    // permissions have not changed.
    caller.userActivation = true;
    call(*clipboard, "paste", "[]");
    EXPECT_EQ(last().status, CommandStatus::OK);
}

// Nothing here marks a user gesture, so the scope alone decides: false is refused and true is
// answered.
TEST_F(GrantScopesTest, PasteWithoutAGestureOnlyWhenGranted) {
    for (bool granted : {false, true}) {
        grant(std::string(R"({"scopes": {"Clipboard": {"pasteWithoutGesture": )") + (granted ? "true" : "false") + "}}}");
        auto clipboard = make<ClipboardService>();
        call(*clipboard, "paste", "[]");
        EXPECT_EQ(last().status, granted ? CommandStatus::OK : CommandStatus::Error) << last().value;
    }
}

// The names the grants take for base folders are the ones the file services read.
TEST(GrantBaseNames, AreTheFileServicesBases) {
    auto bases = baseKeys();
    // The picked base is not among baseKeys() and has to be added. It goes last because the
    // vectors are compared in order.
    bases.push_back(kPickedBase);
    EXPECT_EQ(platform::shell::grantBaseNames(), bases);
}

} // namespace

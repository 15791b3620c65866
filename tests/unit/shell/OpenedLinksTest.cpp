// Links and files the desktop opens with the app: which items pass, and how
// they reach the main web view's page as "openurl" events.

#include "platform/shell/OpenedLinks.hpp"

#include "support/ShellFixture.hpp"

#include "platform/web/WebView.hpp"

#include <filesystem>
#include <fstream>

namespace {

using platform::shell::acceptedOpenItem;
using platform::shell::LinkRules;
using platform::shell::OpenedLinks;

// Validity and reservation are separate answers: "http" is well formed yet reserved, so a caller
// deciding what an app may claim has to ask both.
TEST(LinkSchemes, FollowTheUriSyntaxAndKeepTheWebsOwn) {
    struct Case {
        const char* scheme;
        bool valid;
        bool reserved;
    };
    // A valid scheme starts with a letter and goes on with letters, digits, "+", "-" or ".", so
    // "1app" fails on its first character and "my_app" on the underscore. "HTTPS" shows that the
    // reserved check ignores case.
    const Case cases[] = {
        {"myapp", true, false},          {"my-app+v2.x", true, false}, {"A1", true, false},
        {"", false, false},              {"1app", false, false},       {"-app", false, false},
        {"my_app", false, false},        {"my app", false, false},     {"myapp:", false, false},
        {"ünï", false, false},           {"http", true, true},         {"HTTPS", true, true},
        {"file", true, true},            {"javascript", true, true},   {"data", true, true},
        {"about", true, true},           {"blob", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::shell::isValidScheme(c.scheme), c.valid) << c.scheme;
        EXPECT_EQ(platform::shell::isReservedScheme(c.scheme), c.reserved) << c.scheme;
    }
    // Pins the length limit from both sides: 64 characters pass, 65 do not.
    EXPECT_TRUE(platform::shell::isValidScheme(std::string(64, 'a')));
    EXPECT_FALSE(platform::shell::isValidScheme(std::string(65, 'a')));
}

TEST(OpenedItems, OnlyTheAppsSchemesAndWithFileTypesItsFilesPass) {
    TempDir folder;
    // The space makes the path and its URL differ ("notes one.md" against "notes%20one.md"), so
    // the cases can tell whether a path was turned into a URL.
    TempDir::write(folder / "notes one.md", "# hello");
    std::filesystem::create_directories(folder.path() + "/a folder");
    const std::string file = folder.path() + "/notes one.md";
    const std::string fileUrl = "file://" + folder.path() + "/notes%20one.md";
    // An empty list of types means that the app opens no files, so the same existing file is
    // refused under `links` and accepted under `linksAndFiles`.
    const LinkRules links{{"myapp", "web+notes"}, {}};
    const LinkRules linksAndFiles{{"myapp"}, {"text/markdown"}};

    struct Case {
        std::string item;
        const LinkRules* rules;
        std::optional<std::string> accepted;
        const char* why;  // in the line of an ignored item
    };
    // App links come back exactly as given, "MyApp:compose" keeping its capitals although the rule
    // says "myapp". Files come back in one form: the plain path, the file URL and the "localhost"
    // URL all yield `fileUrl`. A directory counts as no such file.
    const Case cases[] = {
        {"myapp://open/note?id=3#top", &links, "myapp://open/note?id=3#top", ""},
        {"MyApp:compose", &links, "MyApp:compose", ""},
        {"web+notes:x", &links, "web+notes:x", ""},
        {"other://x", &links, std::nullopt, "not one of the app's schemes (myapp, web+notes)"},
        {"https://example.org/", &links, std::nullopt, "not one of the app's schemes"},
        {"javascript:alert(1)", &links, std::nullopt, "not one of the app's schemes"},
        {"myapp", &links, std::nullopt, "neither a URL nor an absolute path"},
        {"myapp://a b", &links, std::nullopt, "neither a URL nor an absolute path"},
        {"myapp://" + std::string(9000, 'x'), &links, std::nullopt, "longer than 8192 characters"},
        {file, &links, std::nullopt, "the app opens no files"},
        {fileUrl, &links, std::nullopt, "the app opens no files"},
        {file, &linksAndFiles, fileUrl, ""},
        {fileUrl, &linksAndFiles, fileUrl, ""},
        {"file://localhost" + folder.path() + "/notes%20one.md", &linksAndFiles, fileUrl, ""},
        {"file://elsewhere" + folder.path() + "/notes%20one.md", &linksAndFiles, std::nullopt, "a file on another host"},
        {folder.path() + "/missing.md", &linksAndFiles, std::nullopt, "no such file"},
        {folder.path() + "/a folder", &linksAndFiles, std::nullopt, "no such file"},
        {"notes.md", &linksAndFiles, std::nullopt, "neither a URL nor an absolute path"},
    };
    for (const auto& c : cases) {
        // A new capture for each item keeps the lines of earlier items out of the count below.
        platform::log::Capture capture;
        EXPECT_EQ(acceptedOpenItem(c.item, *c.rules), c.accepted) << c.item.substr(0, 80);
        const auto lines = capture.systemLines();
        if (c.accepted) {
            EXPECT_TRUE(lines.empty()) << c.item.substr(0, 80);
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << c.item.substr(0, 80);
        EXPECT_NE(lines[0].find("Ignored an item opened with the app"), std::string::npos) << lines[0];
        // Matches part of the line, so a case may give only the start of the reason, as the https
        // one does without the list of schemes.
        EXPECT_NE(lines[0].find(c.why), std::string::npos) << lines[0];
        // Matters for the item of over 9000 characters, which must not be copied whole into the
        // log.
        EXPECT_LT(lines[0].size(), 400u) << "the item is cut short in the line";
    }
}

// Pairs a fresh OpenedLinks with a web view whose engine records the scripts it is asked to
// evaluate. The tests play the page's part themselves by calling pageLoading() and pageLoaded().
class OpenedLinksTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        view = std::make_shared<platform::web::WebView>(platform::ui::Rect{{0, 0}, {320, 480}});
        engine = platform::web::ScriptableEngine::of(*view);
        ASSERT_NE(engine, nullptr);
        engine->setAutoCompleteEvaluations(std::nullopt);
    }
    void TearDown() override {
        // `links` is a member and outlives TearDown, so it is told that the view is gone before
        // the base fixture is taken down.
        links.viewGone();
        ShellFixture::TearDown();
    }

    // Returns each script recorded so far, oldest first, and clears nothing, so the expected
    // counts in a test add up from step to step.
    std::vector<std::string> fired() const {
        std::vector<std::string> scripts;
        for (const auto& evaluation : engine->evaluations()) scripts.push_back(evaluation.script);
        return scripts;
    }

    OpenedLinks links;  // a fresh one, not the process's
    std::shared_ptr<platform::web::WebView> view;
    // Obtained from `view` and not owned here, so fired() must not be called once the view has
    // been let go.
    platform::web::ScriptableEngine* engine = nullptr;
};

TEST_F(OpenedLinksTest, ItemsWaitForAFinishedLoadAndComeInOrder) {
    links.open({"myapp://first"});
    links.open({"myapp://second", "myapp://third"});
    EXPECT_TRUE(fired().empty()) << "no page has loaded yet";
    links.pageLoaded(view);
    EXPECT_EQ(fired(), (std::vector<std::string>{platform::shell::openUrlEventScript("myapp://first"),
                                                 platform::shell::openUrlEventScript("myapp://second"),
                                                 platform::shell::openUrlEventScript("myapp://third")}));
    EXPECT_EQ(links.waiting(), 0u);

    // While the page shows, at once; during a reload, once the next page has loaded.
    links.open({"myapp://now"});
    EXPECT_EQ(fired().size(), 4u);
    // The view is still the same one, but its page is on the way out. An item sent now could reach
    // a document about to be replaced, so the count stays at 4 until pageLoaded().
    links.pageLoading();
    links.open({"myapp://during-reload"});
    EXPECT_EQ(fired().size(), 4u);
    links.pageLoaded(view);
    ASSERT_EQ(fired().size(), 5u);
    EXPECT_EQ(fired().back(), platform::shell::openUrlEventScript("myapp://during-reload"));
}

TEST_F(OpenedLinksTest, TheEventCarriesTheUrlAndForAFileItsPath) {
    EXPECT_EQ(platform::shell::openUrlEventScript("myapp://x?a='b'"),
              "shell.emitDocumentEvent(\"openurl\", {\"url\":\"myapp://x?a='b'\"});");
    // Only a file URL gets a "path", and it is percent-decoded: "%20" in the url is a space in the
    // path.
    EXPECT_EQ(platform::shell::openUrlEventScript("file:///home/a/notes%20one.md"),
              "shell.emitDocumentEvent(\"openurl\", {\"url\":\"file:///home/a/notes%20one.md\","
              "\"path\":\"/home/a/notes one.md\"});");
    // A text that would end the script's string stays inside it.
    EXPECT_EQ(platform::shell::openUrlEventScript("myapp:\");x(\""),
              "shell.emitDocumentEvent(\"openurl\", {\"url\":\"myapp:\\\");x(\\\"\"});");
}

TEST_F(OpenedLinksTest, WaitingItemsAreBoundedAndAGoneViewGetsNone) {
    std::vector<std::string> many;
    // Ten more than the limit in a single call: the surplus is not queued, and the log has to say
    // something about it.
    for (std::size_t i = 0; i < OpenedLinks::kMaxWaiting + 10; ++i) many.push_back("myapp://" + std::to_string(i));
    links.open(many);
    EXPECT_EQ(links.waiting(), OpenedLinks::kMaxWaiting);
    EXPECT_FALSE(capture.systemLines().empty());

    links.pageLoaded(view);
    EXPECT_EQ(fired().size(), OpenedLinks::kMaxWaiting);
    // This drops the test's own reference. If `links` kept the view alive, the next item would go
    // out at once and waiting() would be 0 instead of 1.
    view.reset();  // the view goes without a word: items wait for the next
    links.open({"myapp://later"});
    EXPECT_EQ(links.waiting(), 1u);
}

} // namespace

#include "platform/shell/ShellConfiguration.hpp"

namespace {

TEST(OpenedKinds, TheAppSectionKeepsTheSchemesAndTypesTheDesktopCanTakeAndNamesTheRest) {
    auto configuration = platform::shell::ShellConfiguration::parse(R"({"app": {
        "schemes": ["MyApp", "http", "my_app", 5, "web+notes", "JavaScript"],
        "mimeTypes": ["text/markdown", "markdown", "application/vnd.example+json", "text/mark down"]}})");
    ASSERT_TRUE(configuration);
    // "MyApp" is kept in lower case. The number 5 is dropped like a bad scheme and does not fail
    // the whole parse.
    EXPECT_EQ(configuration->app.schemes, (std::vector<std::string>{"myapp", "web+notes"}));
    EXPECT_EQ(configuration->app.mimeTypes, (std::vector<std::string>{"text/markdown", "application/vnd.example+json"}));
    // The indexes are positions in the array as written, not among the kept entries: "web+notes"
    // at 4 is accepted, and "JavaScript" after it is reported as 5.
    EXPECT_EQ(configuration->ignoredMembers,
              (std::vector<std::string>{"app.schemes[1] (not a URL scheme the app may take)",
                                        "app.schemes[2] (not a URL scheme the app may take)",
                                        "app.schemes[3] (not a URL scheme the app may take)",
                                        "app.schemes[5] (not a URL scheme the app may take)",
                                        "app.mimeTypes[1] (not a type/subtype)", "app.mimeTypes[3] (not a type/subtype)"}));

    // A string where a list belongs is not read as a list of one. The member is reported as a
    // whole, without an index, and parsing still succeeds.
    configuration = platform::shell::ShellConfiguration::parse(R"({"app": {"schemes": "myapp"}})");
    ASSERT_TRUE(configuration);
    EXPECT_TRUE(configuration->app.schemes.empty());
    EXPECT_EQ(configuration->ignoredMembers, (std::vector<std::string>{"app.schemes"}));
}

} // namespace

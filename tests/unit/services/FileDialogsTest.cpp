/*
 * Checks that a path becomes reachable through the picked base of Files only once the user has
 * chosen or dropped it. A scripted chooser plays the user: a dialog call takes the scripted paths,
 * grants them in the shared PickedItems list and names them in its answer, and Files then looks
 * its picked paths up in that list. Dropped files enter the same list without a dialog. Because
 * the list outlives a single test, the fixture empties it before and after each one. The first two
 * tests use lists of their own to pin down the lookup rules.
 */
#include "unit/services/ServiceHarness.hpp"

#include "platform/services/dialogs/DroppedFiles.hpp"
#include "platform/services/dialogs/FileChooser.hpp"
#include "platform/services/dialogs/FileDialogsService.hpp"
#include "platform/services/files/FilesService.hpp"
#include "platform/services/files/PickedItems.hpp"

#include <filesystem>

using platform::services::FileChooser;
using platform::services::FileDialogsService;
using platform::services::FileFilter;
using platform::services::FileRequest;
using platform::services::FilesService;
using platform::services::PickedItems;
using platform::services::ScriptedFileChooser;
namespace fs = std::filesystem;
namespace json = boost::json;

// The lookup works on the path text alone, and none of these files has to exist.
TEST(PickedItemsTest, OnlyPickedItemsAndWhatLiesBelowPickedFoldersAreFound) {
    PickedItems items;
    items.add("/home/u/notes.txt", false);
    items.add("/home/u/photos/", true);
    items.add("relative/path", false);  // not a place: ignored
    items.add("/", true);               // nor the whole file system
    using Place = PickedItems::Place;
    // A Place is a folder and a path relative to it. A picked file gives its parent and its name,
    // while a picked folder gives itself and the rest, so 2024/a.jpg stays relative to
    // /home/u/photos and the folder itself has an empty rest. Doubled slashes and single dots are
    // dropped, but a path with .. is refused even where it would lead back to a picked file, as
    // /home/u/photos/../notes.txt would.
    const std::vector<std::pair<std::string, std::optional<Place>>> cases = {
        {"/home/u/notes.txt", Place{"/home/u", "notes.txt"}},
        {"//home/u/./notes.txt", Place{"/home/u", "notes.txt"}},
        {"/home/u/notes.txt/x", std::nullopt},  // below a file
        {"/home/u/other.txt", std::nullopt},    // its neighbour
        {"/home/u", std::nullopt},              // its folder
        {"/home/u/photos", Place{"/home/u/photos", ""}},
        {"/home/u/photos/2024/a.jpg", Place{"/home/u/photos", "2024/a.jpg"}},
        {"/home/u/photosX/a.jpg", std::nullopt},  // a name that only starts the same
        {"/home/u/photos/../notes.txt", std::nullopt},
        {"/home/u/photos/../secret", std::nullopt},
        {"home/u/notes.txt", std::nullopt},
        {"relative/path", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(items.locate(path), expected) << path;
    items.clear();
    EXPECT_EQ(items.locate("/home/u/notes.txt"), std::nullopt);
}

TEST(PickedItemsTest, KeepsAtMostItsLimitDroppingTheOldest) {
    PickedItems items;
    // The bound is inclusive, so one item more than the limit is added, and exactly /f/0 has to
    // give way.
    for (std::size_t i = 0; i <= PickedItems::kMaxItems; ++i) items.add("/f/" + std::to_string(i), false);
    EXPECT_EQ(items.locate("/f/0"), std::nullopt);
    EXPECT_TRUE(items.locate("/f/1"));
    EXPECT_TRUE(items.locate("/f/" + std::to_string(PickedItems::kMaxItems)));
}

class FileDialogsTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        PickedItems::shared().clear();
        auto made = std::make_unique<ScriptedFileChooser>();
        // install takes ownership, so this plain pointer is kept for scripting and reading
        // requests, and must not be used after TearDown.
        chooser = made.get();
        FileChooser::install(std::move(made));
        fs::create_directories(home / "outside/chosen/sub");
        TempDir::write(home / "outside/chosen/sub/a.txt", "in the folder");
        TempDir::write(home / "outside/one.txt", "one");
        TempDir::write(home / "outside/two.txt", "two");
        TempDir::write(home / "outside/secret.txt", "secret content");
    }
    void TearDown() override {
        FileChooser::install(nullptr);
        PickedItems::shared().clear();
    }
    std::string at(const std::string& relative) const { return home / ("outside/" + relative); }

    ScriptedFileChooser* chooser = nullptr;
    // Both services are built with the fixture, before SetUp installs the chooser, so the dialogs
    // have to find the chooser at the time of a call.
    std::shared_ptr<FileDialogsService> dialogs = make<FileDialogsService>();
    std::shared_ptr<FilesService> files = make<FilesService>();
};

TEST_F(FileDialogsTest, AnswersNameTheChosenItemsAndCancelIsAnAnswer) {
    // A script serves one dialog. Once it is used up the chooser has nothing to give, which is how
    // the cancelled cases below come about.
    chooser->script({at("one.txt")});
    auto one = call(*dialogs, "openFile", {});
    ASSERT_TRUE(one.ok) << one.text();
    EXPECT_EQ(one.value, (json::value{{"path", at("one.txt")}, {"name", "one.txt"}, {"base", "picked"}}));

    chooser->script({at("one.txt"), at("two.txt")});
    auto two = call(*dialogs, "openFile", {json::object{{"multiple", true}}});
    ASSERT_TRUE(two.ok && two.value.is_array()) << two.text();
    EXPECT_EQ(two.value.get_array().size(), 2u);
    // The answer keeps the order in which the items were chosen.
    EXPECT_EQ(two.value.get_array()[1].at("name"), "two.txt");

    // Nothing scripted: the user cancelled.
    for (const auto& [action, options, expected] : std::vector<std::tuple<std::string, json::value, json::value>>{
             {"openFile", json::object{}, nullptr},
             {"openFile", json::object{{"multiple", true}}, json::array{}},
             {"openFolder", nullptr, nullptr},
             {"saveFile", json::object{{"suggestedName", "x.txt"}}, nullptr},
         }) {
        // The shape of a cancelled answer follows the request: null where one item was asked for,
        // an empty array with multiple. Null in place of an options object is accepted as well.
        auto cancelled = call(*dialogs, action, {options});
        EXPECT_TRUE(cancelled.ok) << action << ": " << cancelled.text();
        EXPECT_EQ(cancelled.value, expected) << action;
    }
}

TEST_F(FileDialogsTest, OptionsReachTheChooserAndBadOnesAreRefused) {
    auto asked = call(*dialogs, "saveFile",
                      {json::object{{"title", "Export"},
                                    {"suggestedName", "report.csv"},
                                    {"filters", json::array{json::object{{"name", "CSV"},
                                                                         {"mimeTypes", json::array{"text/csv"}},
                                                                         {"patterns", json::array{"*.csv"}}}}}}});
    // Nothing is scripted here, so this dialog is cancelled, yet the call succeeds and the chooser
    // has still recorded the request.
    ASSERT_TRUE(asked.ok) << asked.text();
    ASSERT_EQ(chooser->requests().size(), 1u);
    const FileRequest& request = chooser->requests().back();
    EXPECT_EQ(request.kind, FileRequest::Kind::saveFile);
    EXPECT_EQ(request.title, "Export");
    EXPECT_EQ(request.suggestedName, "report.csv");
    EXPECT_EQ(request.filters, (std::vector<FileFilter>{{"CSV", {"text/csv"}, {"*.csv"}}}));

    // The rows cover options of the wrong type, a title of 300 characters, a filter without a
    // name, a filter with neither MIME types nor patterns, a pattern that is a number, and
    // suggested names that are not plain file names.
    const std::vector<std::pair<std::string, json::value>> refused = {
        {"openFile", "not options"},
        {"openFile", json::object{{"multiple", "yes"}}},
        {"openFile", json::object{{"title", 3}}},
        {"openFile", json::object{{"title", std::string(300, 't')}}},
        {"openFile", json::object{{"filters", "*.png"}}},
        {"openFile", json::object{{"filters", json::array{json::object{{"patterns", json::array{"*.png"}}}}}}},
        {"openFile", json::object{{"filters", json::array{json::object{{"name", "Nothing"}}}}}},
        {"openFile", json::object{{"filters", json::array{json::object{{"name", "N"}, {"patterns", json::array{1}}}}}}},
        {"saveFile", json::object{{"suggestedName", "../escape.txt"}}},
        {"saveFile", json::object{{"suggestedName", ".."}}},
    };
    for (const auto& [action, options] : refused) {
        auto answer = call(*dialogs, action, {options});
        EXPECT_FALSE(answer.ok) << action << " " << json::serialize(options);
    }
    // The count is still the one from the accepted saveFile call, so refusal comes before the
    // chooser is asked.
    EXPECT_EQ(chooser->requests().size(), 1u);  // none of them showed a dialog
}

TEST_F(FileDialogsTest, FilesReachExactlyThePickedItems) {
    auto& f = *files;
    // Before any choice the picked base holds nothing.
    EXPECT_FALSE(call(f, "readText", {"picked", at("one.txt")}).ok);

    // Grants add up: each later choice leaves the earlier ones in force, and the reads below rely
    // on all three.
    chooser->script({at("one.txt")});
    ASSERT_TRUE(call(*dialogs, "openFile", {}).ok);
    chooser->script({at("chosen")});
    ASSERT_TRUE(call(*dialogs, "openFolder", {}).ok);
    // saved.txt does not exist yet. A save target is granted by its path, and the writeText below
    // creates it.
    chooser->script({at("saved.txt")});
    ASSERT_TRUE(call(*dialogs, "saveFile", {}).ok);

    EXPECT_EQ(call(f, "readText", {"picked", at("one.txt")}).text(), "one");
    EXPECT_EQ(call(f, "readText", {"picked", at("chosen/sub/a.txt")}).text(), "in the folder");
    // One entry, the folder sub: the listing does not descend to a.txt. It must run before
    // link.txt is created, which would make it two.
    EXPECT_EQ(call(f, "list", {"picked", at("chosen")}).value.as_array().size(), 1u);
    ASSERT_TRUE(call(f, "writeText", {"picked", at("saved.txt"), "written"}).ok);
    EXPECT_EQ(TempDir::read(home / "outside/saved.txt"), "written");
    ASSERT_TRUE(call(f, "copy", {"picked", at("one.txt"), "data", "copied.txt"}).ok);
    EXPECT_EQ(TempDir::read(base("data") + "/copied.txt"), "one");

    // A link in the picked folder that leads out of it.
    fs::create_symlink(home / "outside/secret.txt", home / "outside/chosen/link.txt");
    // In turn: two neighbours of picked items, a way out through .., the link, a path below a
    // picked file, a relative path, and the parent folder of all the picks.
    for (const std::string& path : {at("secret.txt"), at("two.txt"), at("chosen/../secret.txt"),
                                    at("chosen/link.txt"), at("one.txt/x"), std::string("one.txt"), at("")}) {
        auto answer = call(f, "readText", {"picked", path});
        EXPECT_FALSE(answer.ok) << path;
        // A refusal must not carry the file's content in its error text either.
        EXPECT_EQ(answer.text().find("secret content"), std::string::npos) << path;
    }
    EXPECT_FALSE(call(f, "writeText", {"picked", at("two.txt"), "over"}).ok);
    // Reading the file back shows that the refused write neither replaced nor truncated it.
    EXPECT_EQ(TempDir::read(home / "outside/two.txt"), "two");
    // A picked folder is not copied into itself.
    EXPECT_FALSE(call(f, "copy", {"picked", at("chosen"), "picked", at("chosen/sub/again")}).ok);
}

TEST_F(FileDialogsTest, DroppedItemsAreGrantedAsPickedAndNamedInTheEvent) {
    using platform::services::grantDroppedFiles;
    // Four paths go in and two items come out: the relative and the empty path are left out of the
    // event as well as of the grants.
    const json::value detail = grantDroppedFiles({at("one.txt"), at("chosen"), "relative.txt", ""});
    ASSERT_EQ(detail.at("items").as_array().size(), 2u) << json::serialize(detail);
    EXPECT_EQ(detail.at("items").as_array()[1],
              (json::value{{"path", at("chosen")}, {"name", "chosen"}, {"base", "picked"}}));
    EXPECT_EQ(call(*files, "readText", {"picked", at("one.txt")}).text(), "one");
    EXPECT_EQ(call(*files, "readText", {"picked", at("chosen/sub/a.txt")}).text(), "in the folder");  // a folder
    // two.txt lies beside the dropped one.txt, and a dropped file opens nothing next to it.
    EXPECT_FALSE(call(*files, "readText", {"picked", at("two.txt")}).ok);

    // A name that would end the script's string stays inside it.
    const std::string script = platform::services::fileDropEventScript(
        grantDroppedFiles({at("quote'\");alert(1)//.txt")}));
    // rfind with position 0 can match only at the very start, so a result of 0 means the script
    // begins with this text.
    EXPECT_EQ(script.rfind("shell.emitDocumentEvent(\"filedrop\", {\"items\":[{\"path\":\"", 0), 0u) << script;
    // The double quote in the name must arrive with a backslash before it, or it would close the
    // string and the rest would run as script. The single quote stays as it is, since the string
    // is delimited by double quotes.
    EXPECT_NE(script.find("quote'\\\");alert(1)//.txt"), std::string::npos) << script;
}

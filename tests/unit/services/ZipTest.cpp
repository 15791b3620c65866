#include "unit/services/ServiceHarness.hpp"

#include "platform/services/ArchiveEntryName.hpp"
#include "platform/services/ZipService.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>

using platform::services::ZipService;
namespace fs = std::filesystem;
namespace json = boost::json;

namespace {
struct Entry {
    Entry(std::string n, std::string d = "", std::string l = "", bool f = false)
        : name(std::move(n)), data(std::move(d)), link(std::move(l)), folder(f) {}
    std::string name;
    std::string data;  // a file's contents
    std::string link;  // a symbolic link's text, when not empty
    bool folder;
};

// A zip archive holding `entries` as they are, hostile names included.
void writeZip(const std::string& path, const std::vector<Entry>& entries) {
    fs::create_directories(fs::path(path).parent_path());
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    ASSERT_EQ(archive_write_open_filename(zip, path.c_str()), ARCHIVE_OK);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, 0644);
        if (e.folder) {
            archive_entry_set_filetype(entry, AE_IFDIR);
        } else if (!e.link.empty()) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, e.link.c_str());
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        }
        archive_write_header(zip, entry);
        if (!e.data.empty()) archive_write_data(zip, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    archive_write_close(zip);
    archive_write_free(zip);
}
} // namespace

TEST(ArchiveEntryNameTest, NamesAndLinksThatLandOutsideAreRefused) {
    using platform::services::archiveEntryPath;
    using platform::services::linkStaysInside;
    EXPECT_EQ(archiveEntryPath("dir\\file.txt"), "dir/file.txt");
    EXPECT_EQ(archiveEntryPath("./a/b/"), "a/b");
    for (const char* bad : {"../evil", "/etc/cron.d/x", "a/../../x", "..\\..\\evil", "\\abs", ""})
        EXPECT_FALSE(archiveEntryPath(bad)) << bad;
    EXPECT_TRUE(linkStaysInside("a/b/link", "../c"));
    EXPECT_TRUE(linkStaysInside("a/link", "b/../c"));
    for (const char* out : {"/etc/passwd", "..", "../../x", "a/../../x", "..\\x", ""})
        EXPECT_FALSE(linkStaysInside("link", out)) << out;
    EXPECT_FALSE(linkStaysInside("a/link", "../../x"));
}

class ZipTest : public ServiceTest {
protected:
    std::shared_ptr<ZipService> zip = make<ZipService>();
    CallAnswer unzip(const std::string& archive, const std::string& target) {
        return call(*zip, "unzip", {"data", json::value(archive), "documents", json::value(target)});
    }
};

TEST_F(ZipTest, ExtractsFilesFoldersAndInsideLinksWithProgress) {
    std::vector<Entry> entries = {{"top.txt", "top"}, {"sub/", "", "", true}, {"sub/deep/file.txt", "deep"},
                                  {"sub/link", "", "deep/file.txt"}, {"win\\style.txt", "win"}};
    for (int i = 0; i < 300; ++i) entries.push_back({"many/" + std::to_string(i), std::string(10000, 'a' + i % 26)});
    writeZip(base("data") + "/in.zip", entries);
    auto answer = unzip("in.zip", "out");
    ASSERT_TRUE(answer.ok) << answer.text();
    EXPECT_EQ(answer.value.at("entries").as_uint64(), entries.size());
    const auto out = base("documents") + "/out";
    EXPECT_EQ(TempDir::read(out + "/top.txt"), "top");
    EXPECT_EQ(TempDir::read(out + "/sub/link"), "deep");
    EXPECT_EQ(fs::read_symlink(out + "/sub/link"), "deep/file.txt");
    EXPECT_EQ(TempDir::read(out + "/win/style.txt"), "win");
    EXPECT_EQ(TempDir::read(out + "/many/299"), std::string(10000, 'a' + 299 % 26));
    auto again = unzip("in.zip", "out");
    EXPECT_NE(again.text().find("documents:out: already exists"), std::string::npos) << again.text();
}

// Each archive is refused whole: no target, no work folder, nothing outside.
TEST_F(ZipTest, HostileArchivesAreRefusedAndLeaveNothing) {
    const std::vector<std::pair<std::string, std::vector<Entry>>> archives = {
        {"slip", {{"ok.txt", "ok"}, {"../escaped.txt", "x"}}},
        {"deep-slip", {{"a/../../escaped.txt", "x"}}},
        {"absolute", {{"/tmp/escaped.txt", "x"}}},
        {"backslash", {{"..\\escaped.txt", "x"}}},
        {"link-out", {{"link", "", "../../.."}, {"link/escaped.txt", "x"}}},
        {"absolute-link", {{"link", "", "/etc"}}},
        {"through-link", {{"dir", "", "."}, {"dir/../../escaped.txt", "x"}}},
    };
    for (const auto& [name, entries] : archives) {
        writeZip(base("data") + "/" + name + ".zip", entries);
        auto answer = unzip(name + ".zip", "out");
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_NE(answer.text().find("outside"), std::string::npos) << name << ": " << answer.text();
        EXPECT_TRUE(fs::is_empty(base("documents"))) << name;
    }
    for (const auto& folder : {home.path(), base("data") + "/..", base("documents") + "/.."})
        EXPECT_FALSE(fs::exists(folder + "/escaped.txt"));
}

TEST_F(ZipTest, AnArchiveExpandingBeyondTheBoundIsRefusedBeforeItIsWritten) {
    zip->limits.maxBytes = 1 << 20;
    writeZip(base("data") + "/bomb.zip", {{"a", std::string(600 << 10, '\0')}, {"b", std::string(600 << 10, '\0')}});
    EXPECT_LT(fs::file_size(base("data") + "/bomb.zip"), 20000u);
    auto answer = unzip("bomb.zip", "out");
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.text().find("expands beyond 1 MiB"), std::string::npos) << answer.text();
    EXPECT_TRUE(answer.progress.empty());
    EXPECT_TRUE(fs::is_empty(base("documents")));

    zip->limits = {1 << 30, 3};
    writeZip(base("data") + "/many.zip", {{"1", "x"}, {"2", "x"}, {"3", "x"}, {"4", "x"}});
    EXPECT_NE(unzip("many.zip", "out").text().find("more than 3 entries"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(base("documents")));
}

TEST_F(ZipTest, ADamagedArchiveLeavesNoHalfTarget) {
    writeZip(base("data") + "/whole.zip", {{"a.txt", std::string(50000, 'a')}, {"b.txt", std::string(50000, 'b')}});
    const auto bytes = TempDir::read(base("data") + "/whole.zip");
    TempDir::write(base("data") + "/cut.zip", bytes.substr(0, bytes.size() / 2));
    TempDir::write(base("data") + "/text.zip", "this is no archive");
    for (const char* name : {"cut.zip", "text.zip"}) {
        auto answer = unzip(name, "out");
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_NE(answer.text().find("nothing was extracted"), std::string::npos) << answer.text();
        EXPECT_TRUE(fs::is_empty(base("documents"))) << name;
    }
}

/*
 * Checks that unzip extracts well-formed archives and refuses the others without leaving anything
 * behind. writeZip builds an archive in the data folder; setUnixMode and declareSize then patch
 * bytes of the finished file where a header has to say something writeZip cannot make it say.
 * ZipTest::unzip extracts into the documents folder, so after a refusal the tests look for the
 * reason in the answer's text and for an empty documents folder. That emptiness is also what lets
 * a loop reuse the target name out. The name and link rules are tested alone first, without the
 * service.
 */
#include "unit/services/ServiceHarness.hpp"

#include "platform/services/zip/ArchiveEntryName.hpp"
#include "platform/services/zip/ZipService.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <filesystem>

using platform::services::ZipService;
namespace fs = std::filesystem;
namespace json = boost::json;

namespace {
// The kind follows from the fields: folder wins, then a non-empty link, else it is a file. So
// {"sub/", "", "", true} is a folder and {"sub/link", "", "deep/file.txt"} a link.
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
    // Closing writes the central directory at the end of the file, which directoryRecord()
    // searches for.
    archive_write_close(zip);
    archive_write_free(zip);
}

void putLittle(std::string& bytes, std::size_t at, std::uint32_t value) {
    // Lowest byte first, as zip headers store numbers: 1000 is 0x3E8 and becomes E8 03 00 00. The
    // four bytes must already exist, since this overwrites and does not extend.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The central-directory record of `name` in the archive's bytes.
std::size_t directoryRecord(const std::string& bytes, const std::string& name) {
    // A record's name starts after 46 fixed bytes. The comparison covers only the length of name,
    // so a longer name with the same beginning would match too; entry names have to differ early.
    for (auto at = bytes.find("PK\1\2"); at != std::string::npos; at = bytes.find("PK\1\2", at + 1))
        if (bytes.compare(at + 46, name.size(), name) == 0) return at;
    ADD_FAILURE() << "no record of " << name;
    return 0;
}

// Rewrites the Unix mode the directory gives `name` (a writer on Unix).
void setUnixMode(const std::string& path, const std::string& name, std::uint32_t mode) {
    std::string bytes = TempDir::read(path);
    const auto record = directoryRecord(bytes, name);
    // Byte 5 tells which system made the entry, 3 for Unix, and the mode sits in the upper half of
    // the four attribute bytes at 38. Mode 0010644 is 0x11A4, so the number stored is 0x11A40000.
    bytes[record + 5] = 3;
    putLittle(bytes, record + 38, mode << 16);
    TempDir::write(path, bytes);
}

// Makes every header of the archive's only entry claim `size` expanded bytes.
void declareSize(const std::string& path, const std::string& name, std::uint32_t size) {
    std::string bytes = TempDir::read(path);
    // The first entry's local header opens the file, which makes offset 22 its expanded size. The
    // descriptor that may follow the data has that size at 12, the directory record at 24; each
    // gets the same number, so the headers do not contradict one another.
    ASSERT_EQ(bytes.compare(0, 4, "PK\3\4"), 0);
    putLittle(bytes, 22, size);
    if (auto descriptor = bytes.rfind("PK\7\x08"); descriptor != std::string::npos) putLittle(bytes, descriptor + 12, size);
    putLittle(bytes, directoryRecord(bytes, name) + 24, size);
    TempDir::write(path, bytes);
}
} // namespace

TEST(ArchiveEntryNameTest, NamesAndLinksThatLandOutsideAreRefused) {
    using platform::services::archiveEntryPath;
    using platform::services::linkStaysInside;
    EXPECT_EQ(archiveEntryPath("dir\\file.txt"), "dir/file.txt");
    EXPECT_EQ(archiveEntryPath("./a/b/"), "a/b");
    // a/../../x goes down one folder and up two, so it ends above the root. An empty name is
    // refused as well.
    for (const char* bad : {"../evil", "/etc/cron.d/x", "a/../../x", "..\\..\\evil", "\\abs", ""})
        EXPECT_FALSE(archiveEntryPath(bad)) << bad;
    // The target is followed from the folder that holds the link: from a/b, ../c gives a/c. For a
    // link in the root, as in the loop below, a plain .. is already outside.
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
    // Each file repeats one letter chosen by its number, so mixed-up contents are likely to show:
    // 299 % 26 is 13, the letter n.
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
    // In link-through-link, d/e/b points to the root. On paper d/e/c leads to d/e/escaped.txt, but
    // on disk b/.. is the folder above the root. In link-before-its-way, later becomes a link to d
    // itself, so later/../../escaped.txt, which looks like a file in the root, climbs one folder
    // further. The order of entries is therefore part of a case. In slip a good entry comes first,
    // so the refusal has to cover that one too.
    const std::vector<std::pair<std::string, std::vector<Entry>>> archives = {
        {"slip", {{"ok.txt", "ok"}, {"../escaped.txt", "x"}}},
        {"deep-slip", {{"a/../../escaped.txt", "x"}}},
        {"absolute", {{"/tmp/escaped.txt", "x"}}},
        {"backslash", {{"..\\escaped.txt", "x"}}},
        {"link-out", {{"link", "", "../../.."}, {"link/escaped.txt", "x"}}},
        {"absolute-link", {{"link", "", "/etc"}}},
        {"through-link", {{"dir", "", "."}, {"dir/../../escaped.txt", "x"}}},
        // Each link stays inside on paper; on disk the second climbs out through the first.
        {"link-through-link", {{"d/e/", "", "", true}, {"d/e/b", "", "../.."}, {"d/e/c", "", "b/../escaped.txt"}}},
        {"link-placed-through-link", {{"d/", "", "", true}, {"up", "", "d/.."}, {"up/c", "", "../escaped.txt"}}},
        // ".." past a name that a later entry makes a link to the root's parent's child.
        {"link-before-its-way", {{"d/", "", "", true}, {"d/c", "", "later/../../escaped.txt"}, {"d/later", "", "."}}},
        {"link-above-later-link", {{"d/", "", "", true}, {"d/c", "", "later/../escaped.txt"}, {"d/later", "", ".."}}},
    };
    for (const auto& [name, entries] : archives) {
        writeZip(base("data") + "/" + name + ".zip", entries);
        auto answer = unzip(name + ".zip", "out");
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_NE(answer.text().find("outside"), std::string::npos) << name << ": " << answer.text();
        // is_empty also counts names that start with a dot, so a hidden work folder left behind
        // would fail here.
        EXPECT_TRUE(fs::is_empty(base("documents"))) << name;
    }
    // Names a sweep of the base would take for a killed run's work.
    writeZip(base("data") + "/work-names.zip", {{"ok.txt", "ok"}, {"sub/.lv-write-1-2-x", "x"}});
    EXPECT_NE(unzip("work-names.zip", "out").text().find("entry \"sub/.lv-write-1-2-x\" has a name starting with \".lv-\""),
              std::string::npos);
    EXPECT_TRUE(fs::is_empty(base("documents")));
    for (const auto& folder : {home.path(), base("data") + "/..", base("documents") + "/.."})
        EXPECT_FALSE(fs::exists(folder + "/escaped.txt"));
}

TEST_F(ZipTest, LinksThroughInsideLinksThatStayInsideAreExtracted) {
    // a/up leads from a to the root, so a/via resolves to a/real/file.txt. alias/sibling is placed
    // through alias and so lands in a/real, where ../up names a/up.
    writeZip(base("data") + "/links.zip", {{"a/real/", "", "", true},
                                           {"a/real/file.txt", "real"},
                                           {"a/up", "", ".."},
                                           {"a/via", "", "up/a/real/file.txt"},
                                           {"alias", "", "a/real"},
                                           {"alias/sibling", "", "../up"}});
    auto answer = unzip("links.zip", "out");
    ASSERT_TRUE(answer.ok) << answer.text();
    const auto out = base("documents") + "/out";
    EXPECT_EQ(TempDir::read(out + "/a/via"), "real");
    EXPECT_EQ(fs::read_symlink(out + "/a/real/sibling"), "../up");
}

TEST_F(ZipTest, PipesAndDevicesAreRefusedWhateverTheReaderMakesOfThem) {
    for (const std::uint32_t type : {0010000u, 0020000u, 0060000u, 0140000u}) {
        const auto path = base("data") + "/odd.zip";
        writeZip(path, {{"ok.txt", "ok"}, {"odd", ""}});
        // writeZip makes only files, folders and links, so the type is patched in afterwards,
        // joined with the permissions: 0010000 and 0644 give 0010644.
        setUnixMode(path, "odd", type | 0644);
        auto answer = unzip("odd.zip", "out");
        EXPECT_FALSE(answer.ok) << std::oct << type;
        EXPECT_NE(answer.text().find("entry \"odd\" is not a file, folder or link; nothing was extracted."),
                  std::string::npos) << answer.text();
        EXPECT_TRUE(fs::is_empty(base("documents")));
    }
}

// Headers that lie: 1000 bytes declared, 8 MiB inside. The survey lets it
// through; the bound while writing must stop it, not the size check at the end.
TEST_F(ZipTest, AnEntryExpandingBeyondWhatItDeclaredIsStoppedAtTheBound) {
    zip->limits.maxBytes = 1 << 20;
    const auto path = base("data") + "/liar.zip";
    writeZip(path, {{"big", std::string(8 << 20, 'a')}});
    declareSize(path, "big", 1000);
    auto answer = unzip("liar.zip", "out");
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.text().find("expands beyond 1 MiB; nothing was extracted."), std::string::npos) << answer.text();
    // Progress may pass the bound by at most 65,536 bytes, far less than the 8 MiB inside; a
    // higher figure would mean that writing went on and the check came late.
    for (const auto& step : answer.progress) EXPECT_LE(step.at("bytes").as_uint64(), (1u << 20) + (1u << 16)) << step;
    EXPECT_TRUE(fs::is_empty(base("documents")));
}

// Exactly at both bounds passes, in the survey of the headers and while writing.
TEST_F(ZipTest, AnArchiveExactlyAtTheBoundsIsExtracted) {
    const std::vector<Entry> entries = {{"a", std::string(300000, 'a')}, {"b", std::string(200000, 'b')}, {"c", "c"}};
    writeZip(base("data") + "/exact.zip", entries);
    // Bytes first, then entries: 300000 + 200000 + 1 is 500001. The later runs each lower one
    // bound by one and use new targets, because out now exists and would be refused for that.
    zip->limits = {500001, 3};
    auto answer = unzip("exact.zip", "out");
    ASSERT_TRUE(answer.ok) << answer.text();
    EXPECT_EQ(answer.value.at("bytes").as_uint64(), 500001u);
    EXPECT_EQ(answer.value.at("entries").as_uint64(), 3u);
    zip->limits = {500000, 3};
    EXPECT_NE(unzip("exact.zip", "less").text().find("expands beyond"), std::string::npos);
    zip->limits = {500001, 2};
    EXPECT_NE(unzip("exact.zip", "fewer").text().find("more than 2 entries"), std::string::npos);
}

TEST_F(ZipTest, AnArchiveExpandingBeyondTheBoundIsRefusedBeforeItIsWritten) {
    zip->limits.maxBytes = 1 << 20;
    // Each entry is 614,400 bytes and fits the bound of 1,048,576 alone; the two make 1,228,800
    // and do not, so the sum has to be checked.
    writeZip(base("data") + "/bomb.zip", {{"a", std::string(600 << 10, '\0')}, {"b", std::string(600 << 10, '\0')}});
    EXPECT_LT(fs::file_size(base("data") + "/bomb.zip"), 20000u);
    auto answer = unzip("bomb.zip", "out");
    EXPECT_FALSE(answer.ok);
    EXPECT_NE(answer.text().find("expands beyond 1 MiB"), std::string::npos) << answer.text();
    EXPECT_TRUE(answer.progress.empty());
    EXPECT_TRUE(fs::is_empty(base("documents")));

    // The byte bound is raised to 1 GiB so that only the count of entries can be the reason.
    zip->limits = {1 << 30, 3};
    writeZip(base("data") + "/many.zip", {{"1", "x"}, {"2", "x"}, {"3", "x"}, {"4", "x"}});
    EXPECT_NE(unzip("many.zip", "out").text().find("more than 3 entries"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(base("documents")));
}

// Calls made faster than archives extract: a few run, a few wait, the rest
// are refused at once; no call starts a thread of its own.
TEST_F(ZipTest, ExtractionsAtOnceAreBoundedAndTheRestRefused) {
    // Large enough for extractions to be still running while the loop makes further calls;
    // compressed zeros keep the archive itself small.
    writeZip(base("data") + "/large.zip", {{"zeros", std::string(24 << 20, '\0')}});
    std::vector<std::string> ids;
    // Each call gets a target of its own, so that an existing folder cannot be the reason for a
    // refusal and kBusy is the only one accepted.
    for (int i = 0; i < 40; ++i)
        ids.push_back(start(*zip, "unzip", {"data", "large.zip", "documents", json::value("out" + std::to_string(i))}));
    std::size_t done = 0, refused = 0;
    for (const auto& id : ids) {
        auto answer = log->wait(id, std::chrono::seconds(120));
        if (answer.ok) {
            ++done;
        } else {
            ++refused;
            EXPECT_EQ(answer.text(), ZipService::kBusy);
        }
    }
    // A lower bound, not an equality: a place freed while the loop is still calling lets a further
    // call in.
    EXPECT_GE(done, ZipService::kMaxRunning + ZipService::kMaxWaiting);
    EXPECT_GT(refused, 0u);
    std::size_t folders = 0;
    for (const auto& entry : fs::directory_iterator(base("documents"))) folders += entry.is_directory() ? 1 : 0;
    EXPECT_EQ(folders, done);
}

TEST_F(ZipTest, ADamagedArchiveLeavesNoHalfTarget) {
    writeZip(base("data") + "/whole.zip", {{"a.txt", std::string(50000, 'a')}, {"b.txt", std::string(50000, 'b')}});
    const auto bytes = TempDir::read(base("data") + "/whole.zip");
    TempDir::write(base("data") + "/cut.zip", bytes.substr(0, bytes.size() / 2));
    TempDir::write(base("data") + "/text.zip", "this is no archive");
    // A wrong checksum for the second entry, in every header that carries one.
    std::string badSum = bytes;
    // The checksum sits at 16 in the directory record and at 4 in the descriptor. b.txt is the
    // last entry, so rfind finds its descriptor. a.txt stays intact, yet it must not remain in
    // documents after the refusal either.
    putLittle(badSum, directoryRecord(badSum, "b.txt") + 16, 0x12345678);
    if (auto descriptor = badSum.rfind("PK\7\x08"); descriptor != std::string::npos) putLittle(badSum, descriptor + 4, 0x12345678);
    TempDir::write(base("data") + "/checksum.zip", badSum);
    for (const auto& [name, message] : std::vector<std::pair<std::string, std::string>>{
             {"cut.zip", "damaged archive: "}, {"text.zip", "not a zip archive"},
             {"checksum.zip", "damaged archive: entry \"b.txt\": "}}) {
        auto answer = unzip(name, "out");
        EXPECT_FALSE(answer.ok) << name;
        EXPECT_NE(answer.text().find(message), std::string::npos) << answer.text();
        EXPECT_NE(answer.text().find("nothing was extracted"), std::string::npos) << answer.text();
        EXPECT_TRUE(fs::is_empty(base("documents"))) << name;
    }
}

// The three steps of a file answer, each on its own: the conditional step,
// the range step and the answer.
#include "HttpTestSupport.hpp"

#include "platform/http/FileAnswer.hpp"
#include "platform/http/HttpDate.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>

using namespace platform::http;
namespace bhttp = boost::beast::http;

namespace {

// Tests the steps behind a file answer one at a time, with no server in between. validators()
// stands for one fixed file and request() for what a client sends; the conditional and range steps
// take both and give a decision, and the answer step turns a decision, a descriptor and settings
// into a Response. The tests share this modification time, and the three HTTP dates are derived
// from it, so changing it also means changing the tag text.
constexpr std::time_t kModified = 1'700'000'000;
// Inode 12, the modification seconds and 5 nanoseconds, joined by slashes; these must match what
// validators() fills in.
constexpr const char* kETag = "12/1700000000/5";

// Fills a stat structure by hand instead of reading a real file, whose inode and times would
// differ on each run and make the tag unpredictable.
FileValidators validators() {
    struct stat st {};
    st.st_ino = 12;
    st.st_mtim.tv_sec = kModified;
    st.st_mtim.tv_nsec = 5;
    return FileValidators::of(st);
}

using Fields = std::vector<std::pair<bhttp::field, std::string>>;

// set() replaces a field that is already there, so if a list names a field twice, the last value
// counts.
RequestHead request(const Fields& fields, bhttp::verb method = bhttp::verb::get) {
    RequestHead head;
    head.method(method);
    head.target("/f");
    for (const auto& [name, value] : fields) head.set(name, value);
    return head;
}

// The marker tells a missing header from one that is present but empty.
std::string field(const Response& r, bhttp::field name) {
    auto it = r.headers.find(name);
    return it == r.headers.end() ? std::string("<none>") : std::string(it->value());
}

// HTTP dates carry whole seconds, so the file's 5 nanoseconds are lost and this date still counts
// as the file's own.
const std::string kSame = formatHttpDate(kModified);
const std::string kLater = formatHttpDate(kModified + 3600);
// One second is the smallest step an HTTP date can express, so this tests the boundary just before
// the file's time.
const std::string kEarlier = formatHttpDate(kModified - 1);

} // namespace

TEST(FileValidators, ETagIsInodeSecondsAndNanoseconds) {
    EXPECT_EQ(validators().etag(), kETag);
    EXPECT_EQ(validators().modified, kModified);
}

// When If-None-Match is present the date has no say in either direction: "1/2/3" with a later date
// still gives false, and the right tag with an earlier date still gives true. With the date alone,
// the file's own second or later means not modified, and a text that is no date is ignored.
TEST(ConditionalStep, IfNoneMatchAloneDecidesWhenPresent) {
    struct Case {
        const char* name;
        Fields fields;
        bool notModified;
    };
    for (const auto& c : std::vector<Case>{
             {"none", {}, false},
             {"etag", {{bhttp::field::if_none_match, kETag}}, true},
             {"star", {{bhttp::field::if_none_match, "*"}}, true},
             {"quoted etag", {{bhttp::field::if_none_match, std::string("\"") + kETag + "\""}}, false},
             {"other etag", {{bhttp::field::if_none_match, "1/2/3"}}, false},
             // A client holding another version (another app on the same port
             // before) must not be told its copy is current by the date.
             {"other etag, later date",
              {{bhttp::field::if_none_match, "1/2/3"}, {bhttp::field::if_modified_since, kLater}}, false},
             {"etag, earlier date", {{bhttp::field::if_none_match, kETag}, {bhttp::field::if_modified_since, kEarlier}},
              true},
             {"same date", {{bhttp::field::if_modified_since, kSame}}, true},
             {"later date", {{bhttp::field::if_modified_since, kLater}}, true},
             {"earlier date", {{bhttp::field::if_modified_since, kEarlier}}, false},
             {"not a date", {{bhttp::field::if_modified_since, "yesterday"}}, false},
         }) {
        EXPECT_EQ(isNotModified(request(c.fields), validators()), c.notModified) << c.name;
    }
}

// The file is taken to be 1000 bytes long. The suffix "bytes=-100" starts at 1000 - 100 = 900,
// "bytes=500-" covers the remaining 500, and "bytes=1000-" starts just after the last byte, 999,
// so it is past the end. If-Range is stricter than If-Modified-Since: a later date does not match,
// nor does a weak tag, and a mismatch drops the range.
TEST(RangeStep, IfRangeThatDoesNotMatchAsksForTheWholeFile) {
    using Kind = RangeChoice::Kind;
    struct Case {
        const char* name;
        Fields fields;
        Kind kind;
        std::uint64_t offset, length;
    };
    const auto range = [](const char* value) { return std::pair{bhttp::field::range, std::string(value)}; };
    const auto ifRange = [](std::string value) { return std::pair{bhttp::field::if_range, std::move(value)}; };
    for (const auto& c : std::vector<Case>{
             {"no range", {}, Kind::Whole, 0, 0},
             {"range", {range("bytes=0-99")}, Kind::Part, 0, 100},
             {"suffix", {range("bytes=-100")}, Kind::Part, 900, 100},
             {"past the end", {range("bytes=1000-")}, Kind::PastEnd, 0, 0},
             {"several ranges", {range("bytes=0-1,5-9")}, Kind::Whole, 0, 0},
             {"if-range etag", {range("bytes=500-"), ifRange(kETag)}, Kind::Part, 500, 500},
             {"if-range same date", {range("bytes=500-"), ifRange(kSame)}, Kind::Part, 500, 500},
             {"if-range other etag", {range("bytes=500-"), ifRange("1/2/3")}, Kind::Whole, 0, 0},
             {"if-range weak etag", {range("bytes=500-"), ifRange(std::string("W/") + kETag)}, Kind::Whole, 0, 0},
             {"if-range earlier date", {range("bytes=500-"), ifRange(kEarlier)}, Kind::Whole, 0, 0},
             {"if-range later date", {range("bytes=500-"), ifRange(kLater)}, Kind::Whole, 0, 0},
             // Not this version: the whole file, not a 404 for its old length.
             {"if-range other etag, past the end", {range("bytes=5000-"), ifRange("1/2/3")}, Kind::Whole, 0, 0},
             {"if-range without range", {ifRange("1/2/3")}, Kind::Whole, 0, 0},
         }) {
        RangeChoice choice = chooseRange(request(c.fields), validators(), 1000);
        EXPECT_EQ(choice.kind, c.kind) << c.name;
        // Offset and length are compared for partial answers only; the zeros in the other rows are
        // placeholders.
        if (choice.kind != Kind::Part) continue;
        EXPECT_EQ(choice.slice.offset, c.offset) << c.name;
        EXPECT_EQ(choice.slice.length, c.length) << c.name;
    }
}

TEST(AnswerStep, WholeFilePartAndHead) {
    httptest::ContentTree tree;
    tree.write("f.bin", httptest::patternBytes(1000));
    // Opens the file anew for each answer, as each call to fileResponse is handed a descriptor of
    // its own.
    auto open = [&] { return platform::FileDescriptor(::open((tree.root() / "f.bin").c_str(), O_RDONLY | O_CLOEXEC)); };
    // The last setting decides whether ranges are offered: true gives "Accept-Ranges: bytes" here,
    // and false in the HEAD case below leaves the header out.
    const FileAnswerSettings settings{"application/wasm", "max-age=3600, public", true};

    // A default RangeChoice asks for the whole file. The size is passed in separately and must
    // match the 1000 bytes written above.
    Response whole = fileResponse(request({}), open(), 1000, validators(), RangeChoice{}, settings);
    EXPECT_EQ(whole.status, bhttp::status::ok);
    EXPECT_TRUE(whole.sendBody);
    EXPECT_TRUE(whole.hasFileBody());
    EXPECT_EQ(whole.fileOffset, 0u);
    EXPECT_EQ(whole.fileLength, 1000u);
    EXPECT_EQ(field(whole, bhttp::field::content_type), "application/wasm");
    EXPECT_EQ(field(whole, bhttp::field::content_length), "1000");
    EXPECT_EQ(field(whole, bhttp::field::etag), kETag);
    EXPECT_EQ(field(whole, bhttp::field::last_modified), kSame);
    EXPECT_EQ(field(whole, bhttp::field::cache_control), "max-age=3600, public");
    EXPECT_EQ(field(whole, bhttp::field::accept_ranges), "bytes");
    EXPECT_EQ(field(whole, bhttp::field::content_range), "<none>");

    // The slice is offset and length, while Content-Range names the first and last byte: 900 + 100
    // - 1 = 999, followed by the full size.
    RangeChoice part{RangeChoice::Kind::Part, {900, 100}};
    Response partial = fileResponse(request({}), open(), 1000, validators(), part, settings);
    EXPECT_EQ(partial.status, bhttp::status::partial_content);
    EXPECT_EQ(partial.fileOffset, 900u);
    EXPECT_EQ(partial.fileLength, 100u);
    EXPECT_EQ(field(partial, bhttp::field::content_length), "100");
    EXPECT_EQ(field(partial, bhttp::field::content_range), "bytes 900-999/1000");

    // A HEAD answer announces the length a GET would have, 1000, but has no file body even though
    // a descriptor was passed in.
    Response head = fileResponse(request({}, bhttp::verb::head), open(), 1000, validators(), RangeChoice{},
                                 {"text/html", "no-cache", false});
    EXPECT_EQ(head.status, bhttp::status::ok);
    EXPECT_FALSE(head.sendBody);
    EXPECT_FALSE(head.hasFileBody());
    EXPECT_EQ(field(head, bhttp::field::content_length), "1000");
    EXPECT_EQ(field(head, bhttp::field::cache_control), "no-cache");
    EXPECT_EQ(field(head, bhttp::field::accept_ranges), "<none>");

    // Built from the validators alone, with no size or settings to draw on, so it repeats the tag
    // and date but has no length or caching header.
    Response notModified = notModifiedResponse(validators());
    EXPECT_EQ(notModified.status, bhttp::status::not_modified);
    EXPECT_FALSE(notModified.sendBody);
    EXPECT_EQ(field(notModified, bhttp::field::etag), kETag);
    EXPECT_EQ(field(notModified, bhttp::field::last_modified), kSame);
    EXPECT_EQ(field(notModified, bhttp::field::content_length), "<none>");
    EXPECT_EQ(field(notModified, bhttp::field::cache_control), "<none>");
}

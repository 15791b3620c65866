// Request path, Range header, HTTP date and media type rules, without sockets.
#include "platform/http/HttpDate.hpp"
#include "platform/http/MediaType.hpp"
#include "platform/http/RangeHeader.hpp"
#include "platform/http/RequestPath.hpp"

#include <gtest/gtest.h>

using namespace platform::http;

// Checks the pure functions that turn request text into values, and a file name into a media type,
// by running tables of inputs with their expected results. The tests share no state and can run in
// any order. Only one pair of functions is chained: what parseRangeHeader returns is handed to
// fitRange with a file size. The date functions are checked against each other as well, since the
// text one produces must be read back by the other.
TEST(RequestPath, NormalisesSegments) {
    struct Case {
        const char* in;
        const char* out;
    };
    // The expected result has neither a leading nor a trailing slash. A ".." with nothing left to
    // remove is dropped, not refused: in "a/../../index.html" the first ".." removes "a", the
    // second finds nothing, and "index.html" remains. Only segments that are exactly "." or ".."
    // are special, so "..." and "..b" stay as names.
    for (auto c : std::initializer_list<Case>{
             {"", ""},
             {"/", ""},
             {"a/b/c", "a/b/c"},
             {"//a///b/", "a/b"},
             {"./a/./b/.", "a/b"},
             {"a/../b", "b"},
             {"a/../../index.html", "index.html"},
             {"../../../etc/passwd", "etc/passwd"},
             {"a/b/../../..", ""},
             {"...", "..."},
             {"a/..b/c..", "a/..b/c.."},
         }) {
        EXPECT_EQ(normalizePath(c.in), c.out) << c.in;
    }
}

TEST(RequestPath, DecodesTargets) {
    struct Case {
        const char* target;
        std::optional<std::string> path;
    };
    // Decoding leaves dot segments in place: "/%2e%2e/%2E%2E/x" must come out as "/../../x", and
    // removing them is left to normalizePath. A bad escape counts only in the path, so the "%zz"
    // after "?" does no harm.
    for (const auto& c : std::vector<Case>{
             {"/index.html", "/index.html"},
             {"/a%20b.txt?x=1&y=%zz", "/a b.txt"},
             {"/%2e%2e/%2E%2E/x", "/../../x"},
             {"/a%2Fb", "/a/b"},
             {"/%C3%A9", "/\xC3\xA9"},
             {"//double", "//double"},
             {"http://localhost:1/p?q", "/p"},
             {"http://localhost:1", "/"},
             {"/%zz", std::nullopt},       // bad escape
             {"/%00", std::nullopt},       // NUL
             {"/%C3", std::nullopt},       // truncated UTF-8
             {"/%FF", std::nullopt},       // not UTF-8
             {"*", "*"},                   // no path beginning with "/": no handler takes it
             {"", ""},
             {"*\xFF", std::nullopt},
         }) {
        // Compares optionals, so a refused target (nullopt) and an empty path ("") are different
        // results.
        EXPECT_EQ(decodeRequestPath(c.target), c.path) << c.target;
    }
}

TEST(RangeHeader, ParsesOnlyTheSingleRangeForms) {
    using K = ByteRange::Kind;
    struct Case {
        const char* value;
        // Empty when the header must be refused. Otherwise a holds the count of a suffix range or
        // the first byte of the other kinds, and b is compared for FromTo only.
        std::optional<K> kind;
        std::uint64_t a = 0, b = 0;
    };
    // Numbers are plain digits: a sign or a space, which lenient number parsers skip, makes the
    // header unusable. The twenty-digit value is above the 64-bit maximum and must be refused, not
    // wrapped.
    for (const auto& c : std::vector<Case>{
             {"bytes=0-99", K::FromTo, 0, 99},
             {"bytes=5-", K::From, 5, 0},
             {"bytes=-100", K::Suffix, 100, 0},
             {"bytes=10-5", K::From, 10, 0},  // last below first reads as first-
             {"bytes=-0", std::nullopt},
             {"bytes=0-1,3-4", std::nullopt},
             {"bytes=-", std::nullopt},
             {"bytes=a-b", std::nullopt},
             {"bytes=+1-2", std::nullopt},
             {"bytes= 0-1", std::nullopt},
             {"items=0-1", std::nullopt},
             {"bytes=99999999999999999999-", std::nullopt},
         }) {
        auto range = parseRangeHeader(c.value);
        // Has to be an ASSERT, because the lines below dereference both optionals.
        ASSERT_EQ(range.has_value(), c.kind.has_value()) << c.value;
        if (!range) continue;
        EXPECT_EQ(range->kind, *c.kind) << c.value;
        EXPECT_EQ(range->kind == K::Suffix ? range->count : range->first, c.a) << c.value;
        if (range->kind == K::FromTo) {
            EXPECT_EQ(range->last, c.b) << c.value;
        }
    }
}

TEST(RangeHeader, FitsRangesToTheFile) {
    struct Case {
        const char* value;
        std::uint64_t size;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> slice;  // offset, length
    };
    // The end is clipped to the file: 990-2000 of 1000 bytes stops at 999, which leaves 999 - 990
    // + 1 = 10 bytes. A range starting at or past the size has no slice, so an empty file never
    // yields one.
    for (const auto& c : std::vector<Case>{
             {"bytes=0-99", 1000, {{0, 100}}},
             {"bytes=-100", 1000, {{900, 100}}},
             {"bytes=-5000", 1000, {{0, 1000}}},
             {"bytes=990-2000", 1000, {{990, 10}}},
             {"bytes=999-", 1000, {{999, 1}}},
             {"bytes=1000-", 1000, std::nullopt},
             {"bytes=1000-1001", 1000, std::nullopt},
             {"bytes=0-", 0, std::nullopt},
             {"bytes=-1", 0, std::nullopt},
         }) {
        // Each value in this table must parse, since the result is dereferenced without a check.
        auto slice = fitRange(*parseRangeHeader(c.value), c.size);
        ASSERT_EQ(slice.has_value(), c.slice.has_value()) << c.value;
        if (slice) {
            EXPECT_EQ(slice->offset, c.slice->first) << c.value;
            EXPECT_EQ(slice->length, c.slice->second) << c.value;
        }
    }
}

TEST(HttpDate, FormatsAndParsesTheThreeForms) {
    // The rows include the epoch, the leap day of a century year, the last second of a year and
    // the last second that fits a four-digit year. That last one needs a time_t wider than 32
    // bits.
    for (auto [time, text] : std::initializer_list<std::pair<std::time_t, const char*>>{
             {784111777, "Sun, 06 Nov 1994 08:49:37 GMT"},
             {0, "Thu, 01 Jan 1970 00:00:00 GMT"},
             {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
             {1735689599, "Tue, 31 Dec 2024 23:59:59 GMT"},
             {253402300799, "Fri, 31 Dec 9999 23:59:59 GMT"},
         }) {
        EXPECT_EQ(formatHttpDate(time), text);
        EXPECT_EQ(parseHttpDate(text), time);
    }
    EXPECT_EQ(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
    // The two-digit year 94 must be read as 1994, giving the same instant as the other two forms.
    EXPECT_EQ(parseHttpDate("Sunday, 06-Nov-94 08:49:37 GMT"), 784111777);
    EXPECT_EQ(parseHttpDate("Sun Nov  6 08:49:37 1994"), 784111777);
    // A missing zone, an unknown month, day 32 and hour 25 are each refused, not adjusted to a
    // nearby date.
    for (const char* bad : {"", "yesterday", "Sun, 06 Nov 1994 08:49:37", "Sun, 06 Foo 1994 08:49:37 GMT",
                            "Sun, 32 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:49:37 GMT"}) {
        EXPECT_FALSE(parseHttpDate(bad)) << bad;
    }
}

TEST(MediaType, FollowsTheExtension) {
    struct Case {
        const char* name;
        const char* type;
    };
    // Case is ignored and the last extension decides, so "app.js.map" is JSON. A dot in a folder
    // name does not count, and an empty or unknown extension falls back to
    // application/octet-stream.
    for (auto c : std::initializer_list<Case>{
             {"style.css", "text/css"},
             {"STYLE.CSS", "text/css"},
             {"index.html", "text/html"},
             {"PAGE.HTM", "text/html"},
             {"logo.png", "image/png"},
             {"data.json", "application/json"},
             {"noextension", "application/octet-stream"},
             {"trailing.", "application/octet-stream"},
             {"file.unknownextzz", "application/octet-stream"},
             {"dir.css/inner", "application/octet-stream"},
             // The web's own types, which the registry lacks or gets wrong.
             {"module.wasm", "application/wasm"},
             {"app.webmanifest", "application/manifest+json"},
             {"app.js", "text/javascript"},
             {"module.MJS", "text/javascript"},
             {"lib.cjs", "text/javascript"},
             {"app.js.map", "application/json"},
             {"font.otf", "font/otf"},
             {"font.eot", "application/vnd.ms-fontobject"},
             {"anim.apng", "image/apng"},
             {"sound.weba", "audio/webm"},
             {"segment.ts", "video/mp2t"},
             {"list.m3u8", "application/vnd.apple.mpegurl"},
             {"stream.mpd", "application/dash+xml"},
             // And the registry where it is right.
             {"font.woff2", "font/woff2"},
             {"image.svg", "image/svg+xml"},
             {"clip.webm", "video/webm"},
         }) {
        EXPECT_EQ(mediaTypeForFileName(c.name), c.type) << c.name;
    }
}

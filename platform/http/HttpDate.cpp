/*
 * Converts between time_t and the text of HTTP dates, with fixed English names so that no locale
 * plays a part. Formatting fills fixed positions of a template. Parsing tries three forms in turn,
 * each with a fresh Scanner that drops what it has read from the front of the text. A form counts
 * only if its whole chain of steps succeeds and no text is left; toTime then checks the ranges.
 */
#include "platform/http/HttpDate.hpp"

#include <array>
#include <charconv>
#include <cstdio>

namespace platform::http {
namespace {

constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A small cursor over the text being parsed.
struct Scanner {
    // What is still unread. A failed literal, number, month or word leaves it unchanged, but clock
    // may fail with its first parts already consumed.
    std::string_view text;

    bool literal(std::string_view s) {
        if (text.substr(0, s.size()) != s) return false;
        text.remove_prefix(s.size());
        return true;
    }
    bool spaces() {
        if (text.empty() || text.front() != ' ') return false;
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        return true;
    }
    // Stops at maxDigits even if more digits follow: with 2 and 2, "1234" yields 12 and leaves
    // "34" for the next step to refuse.
    bool number(int& out, std::size_t minDigits, std::size_t maxDigits) {
        std::size_t n = 0;
        while (n < text.size() && n < maxDigits && text[n] >= '0' && text[n] <= '9') ++n;
        if (n < minDigits) return false;
        std::from_chars(text.data(), text.data() + n, out);
        text.remove_prefix(n);
        return true;
    }
    bool month(int& out) {
        for (std::size_t i = 0; i < kMonths.size(); ++i) {
            if (literal(kMonths[i])) {
                // Counted from 0, as tm_mon expects.
                out = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }
    bool word() {  // a day name, long or short; its value is not checked
        std::size_t n = 0;
        while (n < text.size() && ((text[n] >= 'A' && text[n] <= 'Z') || (text[n] >= 'a' && text[n] <= 'z'))) ++n;
        if (n < 3) return false;
        text.remove_prefix(n);
        return true;
    }
    bool clock(std::tm& tm) {
        return number(tm.tm_hour, 2, 2) && literal(":") && number(tm.tm_min, 2, 2) && literal(":") &&
               number(tm.tm_sec, 2, 2);
    }
};

std::optional<std::time_t> toTime(std::tm& tm) {
    // Negative values cannot occur, because number reads digits only. Second 60 is let through for
    // leap seconds; timegm carries it into the next minute.
    if (tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 60) {
        return std::nullopt;
    }
    return timegm(&tm);
}

} // namespace

// Written by hand rather than with snprintf: it runs for every file answer.
std::string formatHttpDate(std::time_t time) {
    std::tm tm{};
    gmtime_r(&time, &tm);
    // Each field has a fixed place here: day at 5, month at 8, year at 12, time at 17, 20 and 23.
    // Changing the template means changing the offsets below.
    std::string text = "Sun, 00 Jan 0000 00:00:00 GMT";
    auto two = [&text](std::size_t at, int value) {
        text[at] = static_cast<char>('0' + value / 10 % 10);
        text[at + 1] = static_cast<char>('0' + value % 10);
    };
    const int year = tm.tm_year + 1900;
    // The template has room for four year digits only; other years take the slower path.
    if (year < 0 || year > 9999) {
        char wide[48];
        std::snprintf(wide, sizeof wide, "%s, %02d %s %04d %02d:%02d:%02d GMT",
                      kDays[static_cast<std::size_t>(tm.tm_wday)], tm.tm_mday,
                      kMonths[static_cast<std::size_t>(tm.tm_mon)], year, tm.tm_hour, tm.tm_min, tm.tm_sec);
        return wide;
    }
    text.replace(0, 3, kDays[static_cast<std::size_t>(tm.tm_wday)]);
    two(5, tm.tm_mday);
    text.replace(8, 3, kMonths[static_cast<std::size_t>(tm.tm_mon)]);
    // The year goes in as two pairs: 1994 writes 19 at 12 and 94 at 14.
    two(12, year / 100);
    two(14, year % 100);
    two(17, tm.tm_hour);
    two(20, tm.tm_min);
    two(23, tm.tm_sec);
    return text;
}

std::time_t currentSecond() { return std::time(nullptr); }

const std::string& currentHttpDate() {
    thread_local std::time_t cachedSecond = -1;
    thread_local std::string cached;
    std::time_t now = currentSecond();
    // Any change of second formats anew, also when the clock is set back.
    if (now != cachedSecond) {
        cachedSecond = now;
        cached = formatHttpDate(now);
    }
    return cached;
}

std::optional<std::time_t> parseHttpDate(std::string_view text) {
    std::tm tm{};
    int year = 0;
    // RFC 1123: "Sun, 06 Nov 1994 08:49:37 GMT"
    {
        Scanner s{text};
        if (s.word() && s.literal(", ") && s.number(tm.tm_mday, 2, 2) && s.spaces() && s.month(tm.tm_mon) &&
            s.spaces() && s.number(year, 4, 4) && s.spaces() && s.clock(tm) && s.spaces() && s.literal("GMT") &&
            s.text.empty()) {
            tm.tm_year = year - 1900;
            return toTime(tm);
        }
    }
    // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
    {
        Scanner s{text};
        // The attempt before may have filled some fields before it failed.
        tm = {};
        if (s.word() && s.literal(", ") && s.number(tm.tm_mday, 2, 2) && s.literal("-") && s.month(tm.tm_mon) &&
            s.literal("-") && s.number(year, 2, 2) && s.spaces() && s.clock(tm) && s.spaces() && s.literal("GMT") &&
            s.text.empty()) {
            // tm_year counts from 1900, and two-digit years below 70 belong to the 2000s: 94 stays
            // 94 (1994), 05 becomes 105 (2005).
            tm.tm_year = year < 70 ? year + 100 : year;
            return toTime(tm);
        }
    }
    // asctime: "Sun Nov  6 08:49:37 1994"
    {
        Scanner s{text};
        tm = {};
        // asctime pads a one-digit day with a second space; spaces takes the whole run, and the
        // day may have one digit.
        if (s.word() && s.spaces() && s.month(tm.tm_mon) && s.spaces() && s.number(tm.tm_mday, 1, 2) && s.spaces() &&
            s.clock(tm) && s.spaces() && s.number(year, 4, 4) && s.text.empty()) {
            tm.tm_year = year - 1900;
            return toTime(tm);
        }
    }
    return std::nullopt;
}

} // namespace platform::http

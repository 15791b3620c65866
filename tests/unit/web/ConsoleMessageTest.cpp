/*
 * Follows a page's console message from the JSON report to the single line that is logged.
 * Decoding keeps a message whose text is usable and drops the details that aren't, while
 * formatting adds the level, source and position as far as they are known. Escaping and a byte
 * limit then keep page text from starting a new line or growing without bound.
 */
#include <gtest/gtest.h>

#include "platform/web/ConsoleMessage.hpp"

using namespace platform::web;

namespace {

ConsoleMessage message(ConsoleLevel level, std::string text, std::optional<std::string> source = std::nullopt,
                       std::optional<long long> line = std::nullopt, std::optional<long long> column = std::nullopt) {
    ConsoleMessage m;
    m.level = level;
    m.text = std::move(text);
    m.sourceURL = std::move(source);
    m.line = line;
    m.column = column;
    return m;
}

TEST(ConsoleLine, LevelSourceAndPositionAsFarAsKnown) {
    struct Case {
        ConsoleMessage message;
        const char* line;
    };
    const Case cases[] = {
        {message(ConsoleLevel::Log, "e2e: loaded"), "console: e2e: loaded"},
        {message(ConsoleLevel::Warn, "careful"), "console warn: careful"},
        {message(ConsoleLevel::Error, "Uncaught TypeError: x", "http://localhost:64000/app.js", 12, 7),
         "console error: Uncaught TypeError: x (http://localhost:64000/app.js:12:7)"},
        {message(ConsoleLevel::Error, "Failed to load a script", "http://h/x.js"),
         "console error: Failed to load a script (http://h/x.js)"},
        {message(ConsoleLevel::Info, "i", "http://h/a.js", 3), "console info: i (http://h/a.js:3)"},
        {message(ConsoleLevel::Debug, "", "", 3), "console debug: "},
    };
    for (const auto& c : cases) EXPECT_EQ(consoleLine("console", c.message), c.line);
}

TEST(ConsoleLine, OneMessageIsOneLineWhateverItHolds) {
    struct Case {
        const char* text;
        const char* escaped;
    };
    const Case cases[] = {
        {"two\nlines", "two\\nlines"},
        {"x\r\nloaded 12.0", "x\\r\\nloaded 12.0"},
        {"tab\there", "tab\\there"},
        {"\x1b[2Jclear", "\\x1B[2Jclear"},
        {"nul\x7f", "nul\\x7F"},
        {"next\xc2\x85line", "next\\u0085line"},
        {"sep\xe2\x80\xa8par\xe2\x80\xa9", "sep\\u2028par\\u2029"},
        {"caf\xc3\xa9 \xe2\x82\xac ok", "caf\xc3\xa9 \xe2\x82\xac ok"},  // other text stays as it is
    };
    for (const auto& c : cases) EXPECT_EQ(escapeControlCharacters(c.text), c.escaped) << c.escaped;
    // The source address comes from the page as well, so a newline there has to be escaped just
    // like one in the text.
    const ConsoleMessage forged = message(ConsoleLevel::Log, "a\nloaded 1", "http://h/\nb.js", 1);
    EXPECT_EQ(consoleLine("console", forged), "console: a\\nloaded 1 (http://h/\\nb.js:1)");
}

TEST(ConsoleLine, AHugeMessageIsCutOnACharacterBoundaryAndSaysSo) {
    // The text is 101 bytes over the limit. Cutting exactly at the limit would split the two-byte
    // é, so the whole character goes too: 2 + 100 = 102 bytes are reported as left out.
    std::string text(kMaxConsoleBytes - 1, 'a');
    text += "\xc3\xa9";  // a two-byte character across the limit
    text += std::string(100, 'b');
    const std::string line = consoleLine("console", message(ConsoleLevel::Log, text));
    EXPECT_EQ(line, "console: " + std::string(kMaxConsoleBytes - 1, 'a') + "... (102 more bytes)");
    // Exactly at the limit nothing is cut and no note is added.
    const std::string fits(kMaxConsoleBytes, 'c');
    EXPECT_EQ(consoleLine("console", message(ConsoleLevel::Log, fits)), "console: " + fits);
}

TEST(ConsoleMessageDecoding, ReadsTheReportAndDropsWhatIsNotOne) {
    auto full = decodeConsoleMessage(R"({"level":"warn","text":"t","source":"http://h/a.js","line":4,"column":2})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->level, ConsoleLevel::Warn);
    EXPECT_EQ(full->text, "t");
    EXPECT_EQ(full->sourceURL, "http://h/a.js");
    EXPECT_EQ(full->line, 4);
    EXPECT_EQ(full->column, 2);

    // Bad details don't cost the message: an unknown level falls back to Log, and a source that
    // isn't a string or a negative line is left empty. Column 3 would be valid alone but goes with
    // the line.
    auto odd = decodeConsoleMessage(R"({"level":"shout","text":"t","source":5,"line":-1,"column":3})");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->level, ConsoleLevel::Log);
    EXPECT_FALSE(odd->sourceURL);
    EXPECT_FALSE(odd->line);
    EXPECT_FALSE(odd->column);  // no column without a line
    // Text is the one field a report can't do without, and it must be a string.
    for (const char* bad : {"", "\"text\"", "[]", R"({"level":"log"})", R"({"text":1})", "{"}) {
        EXPECT_FALSE(decodeConsoleMessage(bad)) << bad;
    }
    // A line number has to be a whole number from 1 up that fits its type. The values are spliced
    // in as raw JSON, so "3" arrives as a string and 1e300 as a number far out of range.
    for (const char* line : {R"(1.5)", R"(1e300)", R"("3")", R"(0)"}) {
        auto m = decodeConsoleMessage(std::string(R"({"text":"t","line":)") + line + "}");
        ASSERT_TRUE(m) << line;
        EXPECT_FALSE(m->line) << line;
    }
}

} // namespace

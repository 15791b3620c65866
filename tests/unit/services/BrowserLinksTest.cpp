// What the Browser service hands to the desktop's opener: a link that would
// make a mail program attach a local file, or that holds control characters,
// never reaches it.

#include "unit/services/ServicesFixture.hpp"

#include "platform/services/interaction/BrowserService.hpp"

using namespace platform::services;
using platform::shell::CommandStatus;

namespace {

// Answers each open with nullopt, meaning no error, so a link that gets this far counts as opened.
// The list is held by reference because Desktop::install takes the object away, while the test
// still has to read what it recorded.
class RecordingDesktop : public HeadlessDesktop {
public:
    explicit RecordingDesktop(std::vector<std::string>& opened) : opened_(opened) {}
    std::optional<platform::Error> openExternally(const std::string& uri) override {
        opened_.push_back(uri);
        return std::nullopt;
    }

private:
    std::vector<std::string>& opened_;
};

class BrowserLinksTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        Desktop::install(std::make_unique<RecordingDesktop>(opened));
    }
    std::vector<std::string> opened;
};

TEST_F(BrowserLinksTest, TricksNeverReachTheOpener) {
    const std::string attach = "A mailto link may not attach files (attach or attachment).";
    const std::string control = "The url must not hold control characters.";
    // The attach rows vary the letter case, separate fields with a semicolon, or use escapes: %61
    // is a, so %61ttach reads attach, and %3F is the question mark that starts the fields. 0x7f is
    // DEL and the bytes c2 85 are U+0085 in UTF-8, control characters that a test for values below
    // 0x20 would miss. A \x escape takes in every hex digit after it, so the text after \x85 must
    // not begin with one.
    struct Case {
        std::string url, target, message;
    } cases[] = {
        {"mailto:a@example.org?attach=/etc/passwd", "_system", attach},
        {"mailto:a@example.org?subject=hi&ATTACHMENT=~/.ssh/id_rsa", "_system", attach},
        {"MAILTO:a@example.org?body=x;Attach=/etc/shadow", "_system", attach},
        {"mailto:a@example.org?%61ttach=/etc/passwd", "_system", attach},
        {"mailto:a@example.org%3Fattach=/etc/passwd", "_system", attach},
        {"mailto:?attach%20=/etc/passwd", "_system", attach},
        {"https://example.org/a\nb", "_system", control},
        {"mailto:a@example.org?subject=a\r\nattach=/etc/passwd", "_system", control},
        {"https://example.org/\t", "_system", control},
        {std::string("https://example.org/\x7f"), "_system", control},
        {"https://example.org/\xc2\x85next", "_system", control},
        {"https://example.org/a\nb", "_blank", control},
    };
    for (const auto& c : cases) {
        call(*make<BrowserService>(), "open", boost::json::serialize(boost::json::array{boost::json::value(c.url),
                                                                                           boost::json::value(c.target)}));
        EXPECT_EQ(last().status, CommandStatus::Error) << c.url;
        // The answer is JSON text, so the expected message is serialized too, which puts it in
        // quotes.
        EXPECT_EQ(last().value, boost::json::serialize(boost::json::value(c.message))) << c.url;
    }
    // The streamed front() runs only when the expectation fails, and then the list has an element.
    EXPECT_TRUE(opened.empty()) << opened.front();
    EXPECT_FALSE(shell->presentedViewController());

    // What a mail link may say still goes, as given.
    for (const std::string url : {"mailto:a@example.org?subject=Attachments%20follow&body=line%0Anext",
                                  "mailto:attach@example.org", "https://example.org/?attach=1"}) {
        call(*make<BrowserService>(), "open", boost::json::serialize(boost::json::array{boost::json::value(url), "_system"}));
        EXPECT_EQ(last().status, CommandStatus::OK) << url << " " << last().value;
    }
    // The list was empty until these three links, so it can be compared whole: %0A stays encoded,
    // and attach is accepted as a mailbox name and as a field of an https link.
    EXPECT_EQ(opened, (std::vector<std::string>{"mailto:a@example.org?subject=Attachments%20follow&body=line%0Anext",
                                                "mailto:attach@example.org", "https://example.org/?attach=1"}));
}

} // namespace

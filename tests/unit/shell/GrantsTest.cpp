/*
 * Checks how the "permissions" member of a configuration turns into decisions about plug-in calls,
 * base folders, transfers, links opened outside the app and pasting. JSON text is parsed into a
 * Grants object and a list of problems, and the tests then put questions to its decide methods and
 * compare the outcome, the rule or the refusal text. A default Grants stands for a configuration
 * without the member; it allows what is asked of it here except pasting outside a gesture. The
 * audit tests use one object shared by the whole process, so they reset it and switch it off again
 * when done.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Json.hpp"
#include "platform/foundation/Log.hpp"
#include "platform/shell/GrantAudit.hpp"
#include "platform/shell/Grants.hpp"
#include "platform/shell/ShellConfiguration.hpp"
#include "platform/shell/UrlPattern.hpp"
#include "unit/foundation/TempDir.hpp"

using platform::shell::GrantAudit;
using platform::shell::GrantDecision;
using platform::shell::Grants;
using platform::shell::TransferDirection;
using platform::shell::UrlPattern;

namespace {

// The order of the members matters: tests unpack this as [grants, problems].
struct Read {
    Grants grants;
    std::vector<std::string> problems;
};

// The "permissions" member's text, read as the configuration reads it.
Read read(const std::string& member) {
    Read result;
    // The text is pasted in as it stands, so a case can supply a value of the wrong kind, such as
    // 42, as long as it is valid JSON.
    auto value = platform::parseJson("{\"permissions\": " + member + "}");
    // An ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the next line guards against using a failed parse. The caller then gets default grants.
    EXPECT_TRUE(value) << member;
    if (value) result.grants = Grants::parse(value->at("permissions"), result.problems);
    return result;
}

// Makes one text of the problems, so a test can look for a phrase without knowing which entry
// holds it, and a failure prints one problem to a line.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

} // namespace

// Which actions a page may call: an allow entry lets a call through, a deny
// entry refuses it whatever allow says, and what is left out keeps the old
// behaviour (every mapped action).
TEST(Grants, CallsAreAllowedByAllowAndRefusedByDenyWhichWins) {
    // An absent list and an empty one mean different things. With only a "deny" list, Files.list
    // goes through as "no allow list"; with "allow" set to [] nothing matches, and Device.info is
    // refused as "no allow entry". A permissions member that holds only "engine" leaves calls as
    // they were.
    struct Case {
        const char* member;  // null: no permissions member
        const char* call;
        bool allowed;
        // What decided the matter: the matching entry as written, or the default that applied when
        // there was no match.
        const char* rule;
    };
    const Case cases[] = {
        {nullptr, "Files.writeText", true, "no permissions member"},
        {R"({"engine": {"geolocation": true}})", "Files.writeText", true, "no allow list"},
        {R"({"allow": ["Files.*"]})", "Files.writeText", true, R"(allow "Files.*")"},
        {R"({"allow": ["Files.*"]})", "Clipboard.copy", false, "no allow entry"},
        {R"({"allow": ["Files.readText"]})", "Files.readText", true, R"(allow "Files.readText")"},
        {R"({"allow": ["Files.readText"]})", "Files.readTextX", false, "no allow entry"},
        {R"({"allow": ["Files.readText"]})", "Files.writeText", false, "no allow entry"},
        {R"({"allow": ["Files.*"], "deny": ["Files.remove"]})", "Files.remove", false, R"(deny "Files.remove")"},
        {R"({"allow": ["Files.*"], "deny": ["Files.remove"]})", "Files.list", true, R"(allow "Files.*")"},
        // Deny wins over a narrower allow too.
        {R"({"allow": ["Files.remove"], "deny": ["Files.*"]})", "Files.remove", false, R"(deny "Files.*")"},
        {R"({"deny": ["Files.remove"]})", "Files.list", true, "no allow list"},
        {R"({"deny": ["Files.remove"]})", "Files.remove", false, R"(deny "Files.remove")"},
        {R"({"allow": []})", "Device.info", false, "no allow entry"},
        // Names are compared as written.
        {R"({"allow": ["files.*"]})", "Files.list", false, "no allow entry"},
    };
    for (const auto& c : cases) {
        // A null member means default grants, which is not the same as parsing an empty object.
        const Grants grants = c.member ? read(c.member).grants : Grants{};
        const std::string call = c.call;
        // Splits at the first dot: in "Files.writeText" it is at 5, giving the service "Files" and
        // the action "writeText". The decision must put the two together again in its asked field.
        const auto dot = call.find('.');
        const auto decision = grants.decideCall(call.substr(0, dot), call.substr(dot + 1));
        SCOPED_TRACE(std::string(c.member ? c.member : "(none)") + " " + c.call);
        EXPECT_EQ(decision.allowed, c.allowed);
        EXPECT_EQ(decision.rule, c.rule);
        EXPECT_EQ(decision.asked, call);
        if (c.allowed) {
            EXPECT_TRUE(decision.message.empty());
        } else {
            // Searching backwards from position 0 can match only at the start, so this compares
            // the opening words and leaves the ending free. The ending differs when a deny entry
            // was the cause.
            EXPECT_EQ(decision.message.rfind("Not allowed: config.json's permissions do not grant " + call, 0), 0u)
                << decision.message;
        }
    }
}

// The entry is quoted only when "deny" caused the refusal. When no allow entry matched there is
// none to quote, and the sentence ends after the action's name.
TEST(Grants, ARefusalNamesTheMissingGrant) {
    auto grants = read(R"({"allow": ["Files.readText"], "deny": ["Files.remove"]})").grants;
    EXPECT_EQ(grants.decideCall("Files", "writeText").message,
              "Not allowed: config.json's permissions do not grant Files.writeText.");
    EXPECT_EQ(grants.decideCall("Files", "remove").message,
              "Not allowed: config.json's permissions do not grant Files.remove (\"deny\" holds \"Files.remove\").");
}

// A part of the wrong shape is read as its narrowest, and said.
TEST(Grants, MalformedPartsAreReadAsTheirNarrowestAndSaid) {
    // A bad entry in "allow" can be dropped, because that grants less; the good Files.readText
    // beside it stays. A bad entry in "deny" cannot be dropped without letting through what it may
    // have been meant to refuse, so a single one refuses both calls. An unknown member such as
    // "grant" is reported and changes nothing.
    struct Case {
        const char* member;
        const char* problem;      // in the problems
        bool filesListAllowed;    // Files.list afterwards
        bool readTextAllowed;     // Files.readText afterwards
    };
    const Case cases[] = {
        {"42", "it is not an object: nothing is granted", false, false},
        {"[\"Files.*\"]", "it is not an object: nothing is granted", false, false},
        {R"({"allow": "Files.*"})", "allow is not a list of texts: no action is granted", false, false},
        {R"({"allow": ["Files", "*.list", "Files.re*d", 3, "Files.readText"]})", R"(allow: "Files" is not)", false, true},
        {R"({"allow": ["Files.*"], "deny": "Files.remove"})", "deny is not a list of texts: every call is refused", false, false},
        {R"({"allow": ["Files.*"], "deny": [7]})", "deny[0] 7 is not", false, false},
        {R"({"allow": ["Files.*"], "deny": ["remove"]})", R"(deny[0] "remove" is not)", false, false},
        {R"({"allow": ["Files.*"], "grant": ["Files.*"]})", "permissions.grant is not a member it has: ignored", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        auto [grants, problems] = read(c.member);
        EXPECT_NE(joined(problems).find(c.problem), std::string::npos) << joined(problems);
        EXPECT_EQ(grants.decideCall("Files", "list").allowed, c.filesListAllowed);
        EXPECT_EQ(grants.decideCall("Files", "readText").allowed, c.readTextAllowed);
    }
    // Each bad allow entry is its own problem, and the good one stays.
    EXPECT_EQ(read(R"({"allow": ["Files", "*.list", "Files.re*d", 3, "Files.readText"]})").problems.size(), 4u);
    // A well-formed member gives no problems, and an empty "engine" is not counted as one.
    EXPECT_EQ(read(R"({"allow": ["Files.*"], "deny": ["Files.remove"], "engine": {}})").problems, std::vector<std::string>{});
}

TEST(Grants, MalformedScopesGrantNothingOfWhatTheyGovern) {
    // The same damage at three depths: "scopes" itself, the value of one service, and a single
    // list. Each must close the base folders, both transfer directions and the links, although
    // leaving the same scope out would have left them open.
    struct Case {
        const char* member;
        const char* problem;
    };
    const Case cases[] = {
        {R"({"scopes": []})", "scopes is not an object"},
        {R"({"scopes": {"Files": true, "FileTransfer": 1, "Browser": "https"}})", "scopes.Files is not an object"},
        {R"({"scopes": {"Files": {"bases": "data"}, "FileTransfer": {"download": "https://a.example/*", "upload": {}},
             "Browser": {"systemSchemes": "https"}}})",
         "scopes.Files.bases is not a list of texts: no base folder is granted"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.member);
        auto [grants, problems] = read(c.member);
        EXPECT_NE(joined(problems).find(c.problem), std::string::npos) << joined(problems);
        // The last argument says whether the action writes. It is false here, so this refusal
        // comes from the base folder and not from a read-only rule.
        EXPECT_FALSE(grants.decideBase("Files", "readText", "data", false).allowed);
        EXPECT_FALSE(grants.decideTransfer(TransferDirection::Download, "https://a.example/x").allowed);
        EXPECT_FALSE(grants.decideTransfer(TransferDirection::Upload, "https://a.example/x").allowed);
        EXPECT_FALSE(grants.decideSystemOpen("https://a.example/").allowed);
        // The actions themselves stay as allow says.
        EXPECT_TRUE(grants.decideCall("Files", "readText").allowed);
    }
    // Here each scope is damaged only in part. An unreadable readOnly makes the folders read-only
    // instead of closing them, so reading "data" passes and writing to it does not. One bad scheme
    // is dropped with a message while "https" in the same list keeps working.
    auto [grants, problems] = read(R"({"scopes": {"Files": {"readOnly": 1}, "Clipboard": {"pasteWithoutGesture": "yes"},
        "Camera": {}, "Browser": {"systemSchemes": ["https", "file", "x-app"]}}})");
    const std::string said = joined(problems);
    EXPECT_NE(said.find("scopes.Files.readOnly is not a list of texts: every base folder is read-only"), std::string::npos) << said;
    EXPECT_NE(said.find("pasteWithoutGesture is not true or false: read as false"), std::string::npos) << said;
    EXPECT_NE(said.find("scopes.Camera is not a member it has"), std::string::npos) << said;
    EXPECT_NE(said.find(R"("file" is not http, https or mailto)"), std::string::npos) << said;
    EXPECT_TRUE(grants.decideBase("Files", "readText", "data", false).allowed);
    EXPECT_FALSE(grants.decideBase("Files", "writeText", "data", true).allowed);
    EXPECT_FALSE(grants.decidePaste(false).allowed);
    EXPECT_TRUE(grants.decideSystemOpen("https://a.example/").allowed);
    EXPECT_FALSE(grants.decideSystemOpen("file:///etc/passwd").allowed);
}

TEST(Grants, TheBaseFoldersScope) {
    // The two lists narrow different things: "bases" decides which folders can be used at all, and
    // "readOnly" takes only writing away from a folder. The first is judged first, so "temporary",
    // named by readOnly but not by bases, is refused as a folder not granted, even for a read.
    struct Case {
        const char* member;  // null: no permissions member
        const char* base;
        bool writes;
        bool allowed;
        const char* message;  // part of the refusal
    };
    const Case cases[] = {
        {nullptr, "documents", true, true, ""},
        {R"({"scopes": {"Files": {"readOnly": ["documents"]}}})", "documents", false, true, ""},
        {R"({"scopes": {"Files": {"readOnly": ["documents"]}}})", "documents", true, false,
         R"(writing to the base folder "documents" (it is read-only by scopes.Files.readOnly))"},
        {R"({"scopes": {"Files": {"readOnly": ["documents"]}}})", "data", true, true, ""},
        {R"({"scopes": {"Files": {"bases": ["data", "cache"]}}})", "cache", true, true, ""},
        {R"({"scopes": {"Files": {"bases": ["data", "cache"]}}})", "documents", false, false,
         R"(the base folder "documents" (scopes.Files.bases))"},
        {R"({"scopes": {"Files": {"bases": []}}})", "data", false, false, R"(the base folder "data")"},
        // A base not granted is refused even where readOnly names it.
        {R"({"scopes": {"Files": {"bases": ["data"], "readOnly": ["temporary"]}}})", "temporary", false, false,
         R"(the base folder "temporary")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.member ? c.member : "(none)") + " " + c.base);
        const Grants grants = c.member ? read(c.member).grants : Grants{};
        // The action's name and the writes flag are passed separately, so a test must keep them in
        // step.
        const auto decision = grants.decideBase("Files", c.writes ? "writeText" : "readText", c.base, c.writes);
        EXPECT_EQ(decision.allowed, c.allowed);
        // An empty expected message is found at position 0 of any text, so the allowed rows pass
        // here without a check of their own.
        EXPECT_NE(decision.message.find(c.message), std::string::npos) << decision.message;
    }
    // Base names are compared exactly: "Documents" with a capital and "../x" are each reported and
    // dropped, and "data" remains.
    auto [grants, problems] = read(R"({"scopes": {"Files": {"bases": ["data", "Documents", "../x"]}}})");
    EXPECT_EQ(problems.size(), 2u) << joined(problems);
    EXPECT_EQ(grants.bases, std::vector<std::string>{"data"});
}

// Transfer scopes compare addresses as parsed: scheme, host, effective port,
// and the decoded path below a prefix; nothing that only looks like a
// listed address gets through.
TEST(UrlPattern, MatchesByOriginAndPathSegments) {
    struct Case {
        const char* pattern;
        const char* url;
        bool matches;
    };
    const Case cases[] = {
        {"https://example.com/*", "https://example.com/a/b.zip", true},
        {"https://example.com/*", "https://example.com", true},
        {"https://example.com/*", "HTTPS://EXAMPLE.com:443/x?y=1#z", true},
        {"https://example.com/*", "https://example.com:8443/x", false},
        {"https://example.com/*", "http://example.com/x", false},
        {"https://example.com:8443/*", "https://example.com:8443/x", true},
        {"http://example.com/*", "http://example.com:80/x", true},
        {"https://example.com/*", "https://example.com.evil.test/x", false},
        {"https://example.com/*", "https://example.com@evil.test/x", false},
        {"https://example.com/*", "https://evil.test/?u=https://example.com/x", false},
        {"https://example.com/*", "https://evil.test/https://example.com/x", false},
        {"https://example.com/*", "not a url", false},
        {"https://example.com/files/*", "https://example.com/files/a.txt", true},
        {"https://example.com/files/*", "https://example.com/files/", true},
        {"https://example.com/files/*", "https://example.com/files", false},
        {"https://example.com/files/*", "https://example.com/filesX/a", false},
        {"https://example.com/files/*", "https://example.com/files/../secret", false},
        {"https://example.com/files/*", "https://example.com/files/%2e%2e/secret", false},
        {"https://example.com/files/*", "https://example.com/files%2F..%2Fsecret", false},
        {"https://example.com/files/*", "https://example.com/files/a%2Fb", false},
        {"https://example.com/files/*", "https://example.com/Files/a", false},
        {"https://example.com/files/*", "https://example.com/a/../files/b", true},
        {"https://example.com/files/*", "https://example.com/a/%2e%2e/files/b", false},
        {"https://example.com/files/*", "https://example.com/files/a/..", true},
        {"https://example.com/files/*", "https://example.com/files/..", false},
        {"https://example.com/a.zip", "https://example.com/a.zip", true},
        {"https://example.com/a.zip", "https://example.com/a.zip/x", false},
        {"https://example.com/a.zip", "https://example.com/a.zipx", false},
        {"https://*.example.com/*", "https://cdn.example.com/x", true},
        {"https://*.example.com/*", "https://a.b.example.com/x", true},
        {"https://*.example.com/*", "https://example.com/x", false},
        {"https://*.example.com/*", "https://evilexample.com/x", false},
        {"https://[::1]:9000/*", "https://[::1]:9000/x", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " ~ " + c.url);
        auto pattern = UrlPattern::parse(c.pattern);
        // The next line uses the parsed pattern, so a failed parse has to end the test here.
        ASSERT_TRUE(pattern) << pattern.error().localizedDescription();
        EXPECT_EQ(pattern->matches(std::string_view(c.url)), c.matches);
    }
}

// A star may stand only for the leading labels of a host or for the rest of a path after a slash;
// a star inside a name, or as the whole host, is refused. So are other schemes, an empty host,
// user information, a query, a fragment, a port above 65535 and an encoded slash.
TEST(UrlPattern, RefusesPatternsItCannotCompareExactly) {
    for (const char* text : {"example.com/*", "ftp://example.com/*", "file:///tmp/*", "https:///x", "https://*/*",
                             "https://a*.example.com/*", "https://example.com/a*/b", "https://example.com/a*",
                             "https://u@example.com/*", "https://example.com/*?q=1", "https://example.com/#x",
                             "https://example.com:99999/*", "https://example.com/a%2Fb/*"}) {
        auto pattern = UrlPattern::parse(text);
        EXPECT_FALSE(pattern) << text;
        if (!pattern) {
            // The error quotes the pattern, so the entry at fault can be found in a long list.
            EXPECT_NE(pattern.error().localizedDescription().find(text), std::string::npos);
        }
    }
}

TEST(Grants, TheTransferScopes) {
    // The ftp entry cannot be parsed as a pattern, so it is reported and dropped, which explains
    // the single problem below. The https entry beside it still grants its downloads.
    auto [grants, problems] = read(R"({"scopes": {"FileTransfer": {
        "download": ["https://example.com/*", "ftp://old.example.com/*"], "upload": ["https://api.example.com/v1/*"]}}})");
    EXPECT_EQ(problems.size(), 1u) << joined(problems);
    struct Case {
        TransferDirection direction;
        const char* url;
        bool allowed;
    };
    const Case cases[] = {
        {TransferDirection::Download, "https://example.com/a.zip", true},
        {TransferDirection::Download, "https://api.example.com/v1/a", false},
        {TransferDirection::Download, "ftp://old.example.com/a", false},
        {TransferDirection::Upload, "https://api.example.com/v1/notes", true},
        {TransferDirection::Upload, "https://example.com/a.zip", false},
        {TransferDirection::Upload, "https://api.example.com/v2/notes", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const auto decision = grants.decideTransfer(c.direction, c.url);
        EXPECT_EQ(decision.allowed, c.allowed);
        if (!c.allowed) {
            // A refusal quotes the full address and names the list that would have to grant it, so
            // the wording changes with the direction.
            EXPECT_EQ(decision.message, std::string("Not allowed: config.json's permissions do not grant ") +
                                            (c.direction == TransferDirection::Download ? "a download from " : "an upload to ") +
                                            c.url + " (scopes.FileTransfer." +
                                            (c.direction == TransferDirection::Download ? "download" : "upload") + ").");
        }
    }
    // A list left out keeps any address; an empty one refuses every address.
    auto downloadsOnly = read(R"({"scopes": {"FileTransfer": {"upload": []}}})").grants;
    EXPECT_TRUE(downloadsOnly.decideTransfer(TransferDirection::Download, "https://any.example/x").allowed);
    EXPECT_FALSE(downloadsOnly.decideTransfer(TransferDirection::Upload, "https://any.example/x").allowed);
    // Without a permissions member neither direction is limited.
    EXPECT_TRUE(Grants{}.decideTransfer(TransferDirection::Upload, "https://any.example/x").allowed);
}

TEST(Grants, SystemSchemesAndThePasteGesture) {
    // Schemes are compared without regard to case, so an entry "HTTPS" opens https links. It does
    // not take in http, which needs an entry of its own, and an empty list closes links
    // altogether.
    struct Case {
        const char* member;  // null: no permissions member
        const char* url;
        bool allowed;
    };
    const Case links[] = {
        {nullptr, "mailto:a@example.com", true},
        {R"({"scopes": {"Browser": {"systemSchemes": ["HTTPS"]}}})", "https://example.com/", true},
        {R"({"scopes": {"Browser": {"systemSchemes": ["HTTPS"]}}})", "http://example.com/", false},
        {R"({"scopes": {"Browser": {"systemSchemes": ["HTTPS"]}}})", "mailto:a@example.com", false},
        {R"({"scopes": {"Browser": {"systemSchemes": []}}})", "https://example.com/", false},
    };
    for (const auto& c : links) {
        SCOPED_TRACE(std::string(c.member ? c.member : "(none)") + " " + c.url);
        const Grants grants = c.member ? read(c.member).grants : Grants{};
        EXPECT_EQ(grants.decideSystemOpen(c.url).allowed, c.allowed);
    }
    // Only the scheme appears in this refusal, not the address, because the scheme is what was
    // judged.
    EXPECT_EQ(read(R"({"scopes": {"Browser": {"systemSchemes": ["https"]}}})").grants.decideSystemOpen("mailto:a@b").message,
              "Not allowed: config.json's permissions do not grant opening \"mailto\" links outside the app "
              "(scopes.Browser.systemSchemes).");

    // Paste: within a gesture always; outside one only when granted, even
    // without a permissions member.
    struct Paste {
        const char* member;
        bool gesture;
        bool allowed;
    };
    // A gesture is enough by itself, so the grant matters only in the rows without one. There,
    // false gives the same result as no permissions member.
    const Paste pastes[] = {
        {nullptr, true, true},
        {nullptr, false, false},
        {R"({"scopes": {"Clipboard": {"pasteWithoutGesture": false}}})", false, false},
        {R"({"scopes": {"Clipboard": {"pasteWithoutGesture": true}}})", false, true},
        {R"({"scopes": {"Clipboard": {"pasteWithoutGesture": true}}})", true, true},
    };
    for (const auto& c : pastes) {
        SCOPED_TRACE(std::string(c.member ? c.member : "(none)") + (c.gesture ? " gesture" : " no gesture"));
        const Grants grants = c.member ? read(c.member).grants : Grants{};
        EXPECT_EQ(grants.decidePaste(c.gesture).allowed, c.allowed);
    }
    // This refusal offers two ways out, the grant or a gesture, since either one would let the
    // call through.
    EXPECT_EQ(Grants{}.decidePaste(false).message,
              "Not allowed: config.json's permissions do not grant Clipboard.paste outside a user gesture "
              "(scopes.Clipboard.pasteWithoutGesture; or call it from a click or key handler).");
}

TEST(Grants, AllowEntriesOfUnmappedServicesAreNamed) {
    auto grants = read(R"({"allow": ["Files.*", "Camera.take", "Clipboard.copy"]})").grants;
    // The argument is the configuration's map of services to plug-ins. The result holds the whole
    // allow entry, "Camera.take", not just its service, so it can be quoted as written.
    EXPECT_EQ(grants.unmappedServices({{"Files", "Files"}, {"Clipboard", "Clipboard"}}),
              std::vector<std::string>{"Camera.take"});
    // Without an allow list there are no entries to report, even when no service is mapped.
    EXPECT_TRUE(Grants{}.unmappedServices({}).empty());
}

TEST(GrantAudit, PrintsEachDistinctDecisionOnceWhenEnabled) {
    // Made before anything is noted, because the test reads the audit's printed lines back from
    // it.
    platform::log::Capture capture;
    auto& audit = GrantAudit::shared();
    audit.reset();
    auto grants = read(R"({"allow": ["Files.*"], "deny": ["Files.remove"]})").grants;
    // A decision noted while the audit is off is neither printed nor remembered: the same one is
    // still printed when it comes again after switching on.
    audit.note(grants.decideCall("Files", "list"));
    EXPECT_TRUE(capture.outputLines().empty()) << "printed while not enabled";

    audit.setEnabled(true);
    for (int i = 0; i < 3; ++i) {
        audit.note(grants.decideCall("Files", "list"));
        audit.note(grants.decideCall("Files", "remove"));
        audit.note(grants.decideTransfer(TransferDirection::Download, "https://example.com/" + std::to_string(i)));
    }
    // The audit outlives this test, so it is switched off and emptied to keep later tests from
    // printing or from finding these decisions already known.
    audit.setEnabled(false);
    audit.reset();
    EXPECT_EQ(capture.outputLines(), (std::vector<std::string>{
                                         R"(Grant: Files.list allowed (allow "Files.*"))",
                                         R"(Grant: Files.remove refused (deny "Files.remove"))",
                                         "Grant: FileTransfer.download from https://example.com allowed "
                                         "(no scopes.FileTransfer.download)",
                                     }));
}

TEST(GrantAudit, StopsRememberingPastItsBound) {
    platform::log::Capture capture;
    auto& audit = GrantAudit::shared();
    audit.reset();
    audit.setEnabled(true);
    // The number in the name makes each decision distinct. With a bound of 4096 this notes 4106:
    // the first 4096 are printed, the next one brings the closing notice, and the last nine leave
    // no trace.
    for (std::size_t i = 0; i < GrantAudit::kMaxDistinct + 10; ++i)
        audit.note(GrantDecision{true, "Files.action" + std::to_string(i), "rule", {}});
    // Cleaned up ahead of the ASSERT below, which would leave the test early and the shared audit
    // switched on.
    audit.setEnabled(false);
    audit.reset();
    const auto lines = capture.outputLines();
    // The bound plus the one notice, 4097 lines. This has to be an ASSERT, since taking the last
    // line of an empty list is undefined.
    ASSERT_EQ(lines.size(), GrantAudit::kMaxDistinct + 1);
    EXPECT_EQ(lines.back(), "Grant: more than 4096 distinct decisions; the rest are not printed.");
}

// The configuration's load says what it could not read of the member, in one
// line, and which allowed services it does not map, in another.
TEST(Grants, TheConfigurationSaysWhatItCouldNotReadOfThem) {
    platform::log::Capture capture;
    TempDir folder;
    const std::string path = folder.path() + "/config.json";
    TempDir::write(path, R"({"plugins": {"Files": "Files"}, "permissions": {"allow": ["Files.*", "Camera.take", 3],
                             "deny": {"Files": "remove"}}})");
    auto configuration = platform::shell::ShellConfiguration::load(path);
    // "Files.*" is allowed and the service is mapped, yet the call is refused because "deny" is an
    // object and not a list.
    EXPECT_FALSE(configuration.permissions.decideCall("Files", "list").allowed);
    // Both problems share the first line, joined by a semicolon, and allow[2] counts from zero, so
    // it is the third entry. Camera.take is a well-formed entry and is therefore kept out of that
    // line and reported in the second.
    EXPECT_EQ(capture.systemLines(),
              (std::vector<std::string>{
                  "Shell configuration " + path + ": permissions: allow[2] 3 is not a text: ignored; deny is not a "
                  "list of texts: every call is refused.",
                  "Shell configuration " + path + ": permissions.allow names services it does not map: Camera.take.",
              }));
    // Emptied so that the last check sees only what the second load says.
    capture.clear();
    TempDir::write(path, R"({"plugins": {"Files": "Files"}})");
    // With the member gone from the same file the call passes and nothing is logged: leaving
    // permissions out is a valid choice, not a problem to report.
    EXPECT_TRUE(platform::shell::ShellConfiguration::load(path).permissions.decideCall("Files", "list").allowed);
    EXPECT_TRUE(capture.systemLines().empty());
}

// What the GTK engine makes of a document answered with an HTTP error: a view
// that fails on them (the main web view) reports the status as the load's
// failure and shows nothing of the answer; any other view (the web window)
// shows the server's error page as it would any page.

#include "engine/EngineFixture.hpp"
#include "platform/web/HttpStatusError.hpp"

#include <gtest/gtest.h>

namespace {

using engine::answer;
using engine::page;

class EngineHttpErrorTest : public engine::EngineFixture {
protected:
    static engine::Reply statusPage(int status, const char* reason) {
        return answer("HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: text/html",
                      "<p id=\"said\">the server's own page</p>");
    }
    static engine::Reply script(const engine::SeenRequest& request, int) {
        if (request.path == "/missing") return statusPage(404, "Not Found");
        if (request.path == "/broken") return statusPage(500, "Internal Server Error");
        if (request.path == "/busy") return statusPage(503, "Service Unavailable");
        if (request.path == "/gone") return statusPage(410, "Gone");
        return page("no-store");
    }
};

TEST_F(EngineHttpErrorTest, AViewThatFailsOnHttpErrorsReportsTheStatusAndShowsNothingOfIt) {
    engine::ScriptedServer server(script);
    view_->setFailsOnHttpErrors(true);
    load(server.url("/"));
    ASSERT_EQ(recorder_->finished, 1);
    for (const char* path : {"/missing", "/broken", "/busy", "/gone"}) {
        const auto failuresBefore = recorder_->failures.size();
        load(server.url(path));
        ASSERT_EQ(recorder_->failures.size(), failuresBefore + 1) << path;
        const std::string& failure = recorder_->failures.back();
        EXPECT_EQ(failure.rfind("HTTP ", 0), 0u) << failure;
        EXPECT_NE(failure.find(" for " + server.url(path)), std::string::npos) << failure;
        EXPECT_EQ(recorder_->finished, 1) << path;
        // The page shown before stays; the server's error page never committed.
        ASSERT_TRUE(view_->URL()) << path;
        EXPECT_EQ(view_->URL()->absoluteString(), server.url("/")) << path;
    }
    EXPECT_EQ(recorder_->failures.front(), "HTTP 404 for " + server.url("/missing"));

    // A good answer after them loads as usual.
    load(server.url("/again"));
    EXPECT_EQ(recorder_->finished, 2);
}

TEST_F(EngineHttpErrorTest, AnyOtherViewShowsTheServersErrorPage) {
    engine::ScriptedServer server(script);
    load(server.url("/missing"));
    EXPECT_EQ(recorder_->failures, std::vector<std::string>{});
    EXPECT_EQ(recorder_->finished, 1);
    ASSERT_TRUE(view_->URL());
    EXPECT_EQ(view_->URL()->absoluteString(), server.url("/missing"));
}

} // namespace

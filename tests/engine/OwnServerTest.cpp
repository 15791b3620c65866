// The engine shows a main document from one of this process's own ports only
// when it carries this launch's token: another program that took the app's
// port never gets its page shown. And a view that is in a window on screen but
// never mapped still loads.

#include "engine/EngineFixture.hpp"
#include "platform/http/LaunchToken.hpp"
#include "support/CaseName.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

class OwnServerTest : public engine::EngineFixture {
protected:
    // Loads `url` and waits for its load to end, or for a while when the
    // refused document ends it without a word.
    void loadAndSettle(const std::string& url) {
        const std::size_t ended = recorder_->ended();
        view_->loadRequest(platform::web::URLRequest(platform::Url::urlWithString(url)));
        runUntil([&] { return recorder_->ended() > ended; }, 5s);
        runUntil([] { return false; }, 200ms);
    }
};

struct TokenCase {
    const char* name;
    bool ownPort;       // the server's port is noted as one of this process's
    const char* token;  // the launch header's value ("" none, "*" this launch's)
    bool shown;
};

void PrintTo(const TokenCase& c, std::ostream* out) { *out << c.name; }

class LaunchTokenCase : public OwnServerTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(LaunchTokenCase, TheForeignPageIsNeverShown) {
    const TokenCase& c = GetParam();
    const std::string token = std::string(c.token) == "*" ? platform::http::launchToken() : std::string(c.token);
    engine::ScriptedServer server([&](const engine::SeenRequest&, int) {
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store";
        if (!token.empty()) head += std::string("\r\n") + platform::http::kLaunchTokenHeader + ": " + token;
        return engine::answer(head, "<title>foreign</title><script>window.ran = true</script>");
    });
    if (c.ownPort) platform::http::noteOwnPort(static_cast<std::uint16_t>(server.port()));

    view_->loadHTMLString("<title>before</title>", std::nullopt);
    ASSERT_TRUE(runUntil([&] { return recorder_->finished == 1; }, 10s));
    loadAndSettle(server.url("/"));

    EXPECT_EQ(evaluate("document.title"), c.shown ? "\"foreign\"" : "\"before\"");
    EXPECT_EQ(evaluate("window.ran === true"), c.shown ? "true" : "false");
    EXPECT_EQ(recorder_->finished, c.shown ? 2 : 1);
}

INSTANTIATE_TEST_SUITE_P(Tokens, LaunchTokenCase,
                         ::testing::Values(TokenCase{"OwnPortWithoutToken", true, "", false},
                                           TokenCase{"OwnPortWithAnotherLaunchsToken", true, "0123456789abcdef0123456789abcdef", false},
                                           TokenCase{"OwnPortWithThisLaunchsToken", true, "*", true},
                                           TokenCase{"AnotherPortWithoutToken", false, "", true}),
                         testcase::by([](const TokenCase& c) { return c.name; }));

// The load of a view put in a window on screen waits for the view's mapping;
// a view that stays hidden loads once the main loop goes idle.
TEST_F(OwnServerTest, AViewThatIsNeverMappedStillLoads) {
    GtkWidget* window = gtk_window_new();
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_window_set_child(GTK_WINDOW(window), box);
    gtk_window_present(GTK_WINDOW(window));
    ASSERT_TRUE(runUntil([&] { return gtk_widget_get_mapped(window); }, 10s));

    GtkWidget* widget = platform::gtk::WebKitEngine::widgetFor(*view_);
    ASSERT_NE(widget, nullptr);
    gtk_widget_set_visible(widget, FALSE);
    gtk_box_append(GTK_BOX(box), widget);

    engine::ScriptedServer server([](const engine::SeenRequest&, int) { return engine::page("no-store"); });
    load(server.url("/hidden"));
    EXPECT_EQ(recorder_->finished, 1);
    EXPECT_FALSE(gtk_widget_get_mapped(widget));
    EXPECT_EQ(server.requests("/hidden").size(), 1u);

    gtk_box_remove(GTK_BOX(box), widget);
    gtk_window_destroy(GTK_WINDOW(window));
}

} // namespace

// A main-frame decision the model drops without answering it is refused: the
// page asked about is never shown. (WebKit takes the end of an undecided
// decision for a "use", so an engine that only dropped its reference would
// show it.)

#include "engine/EngineFixture.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using engine::page;

// Answers every ask but the main frame's for /dropped, whose handler it
// drops at once or keeps until the test lets it go.
class DroppingDelegate : public engine::LoadRecorder {
public:
    void decidePolicyForNavigationAction(platform::web::WebView&, const platform::web::NavigationAction& action,
                                         platform::web::DecisionHandler handler) override {
        const auto& url = action.request.URL();
        const bool dropped = action.targetsMainFrame && url && url->absoluteString().find("/dropped") != std::string::npos;
        if (!dropped) return handler(platform::web::NavigationActionPolicy::Allow);
        ++asked;
        if (keep) kept = std::move(handler);
    }
    bool keep = false;
    int asked = 0;
    platform::web::DecisionHandler kept;
};

class DroppedDecisionTest : public engine::EngineFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        delegate_ = std::make_shared<DroppingDelegate>();
        recorder_ = delegate_;
        view_->setNavigationDelegate(recorder_);
    }
    std::shared_ptr<DroppingDelegate> delegate_;
};

TEST_P(DroppedDecisionTest, ThePageAskedAboutIsNeverShown) {
    const bool later = GetParam();
    engine::ScriptedServer server([](const engine::SeenRequest&, int) { return page("no-store"); });
    load(server.url("/"));
    ASSERT_EQ(recorder_->finished, 1);

    delegate_->keep = later;
    const std::size_t ended = recorder_->ended();
    view_->loadRequest(platform::web::URLRequest(platform::Url::urlWithString(server.url("/dropped"))));
    if (later) {
        ASSERT_TRUE(runUntil([&] { return delegate_->asked > 0; }, std::chrono::seconds(15)));
        delegate_->kept = {};  // dropped after the engine's signal handler has returned
    }
    ASSERT_TRUE(runUntil([&] { return recorder_->ended() > ended; }, std::chrono::seconds(15)))
        << "the load of a page whose decision was dropped never ended";
    EXPECT_EQ(delegate_->asked, 1);
    EXPECT_EQ(recorder_->finished, 1);
    ASSERT_TRUE(view_->URL());
    EXPECT_EQ(view_->URL()->absoluteString(), server.url("/"));
    EXPECT_EQ(evaluate("document.location.pathname"), "\"/\"");
}

INSTANTIATE_TEST_SUITE_P(Engine, DroppedDecisionTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("DroppedLater") : std::string("DroppedAtOnce");
                         });

} // namespace

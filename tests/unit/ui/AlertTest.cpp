/*
 * Checks how an alert keeps its actions and what follows when one is chosen. The tests share one
 * two-action alert; those that choose from it first present it from the root controller and drain
 * the main queue, because presentation and dismissal both finish there. The handler writes to the
 * fixture's event list, so a list still empty before the second drain shows that choosing has so
 * far just started the dismissal.
 */
#include "UiFixture.hpp"

#include "platform/ui/AlertController.hpp"

using namespace platform::ui;

namespace {

class Alerts : public UiTest {
protected:
    std::shared_ptr<AlertController> makeAlert() {
        auto alert = AlertController::alertControllerWithTitle("T", "C", AlertControllerStyle::Alert);
        alert->addAction(AlertAction::actionWithTitle("Y", AlertActionStyle::Destructive, [this](AlertAction& a) {
            // The suffix appears if the root still presents something when the handler runs, so a
            // plain "handler Y" proves the alert was unlinked first.
            events.push_back("handler " + a.title() + (root->presentedViewController() ? " (alert up)" : ""));
        }));
        alert->addAction(AlertAction::actionWithTitle("N", AlertActionStyle::Cancel, nullptr));
        return alert;
    }
    void SetUp() override {
        UiTest::SetUp();
        root = show();
    }
    std::shared_ptr<ViewController> root;
};

TEST_F(Alerts, KeepsActionsInOrderWithTheirStyles) {
    auto alert = makeAlert();
    EXPECT_EQ(alert->preferredStyle(), AlertControllerStyle::Alert);
    EXPECT_EQ(alert->modalPresentationStyle(), ModalPresentationStyle::OverFullScreen);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0]->title(), "Y");
    EXPECT_EQ(alert->actions()[0]->style(), AlertActionStyle::Destructive);
    EXPECT_EQ(alert->actions()[1]->title(), "N");
    EXPECT_EQ(alert->actions()[1]->style(), AlertActionStyle::Cancel);
    EXPECT_FALSE(alert->actions()[1]->hasHandler());
}

TEST_F(Alerts, ChoosingDismissesFirstThenRunsTheHandlerOnce) {
    auto alert = makeAlert();
    root->presentViewController(alert, true, {});
    drain();
    EXPECT_EQ(window->subviews().size(), 2u);  // the presenter stays under the alert
    alert->chooseAction(alert->actions()[0]);
    alert->chooseAction(alert->actions()[0]);  // answered already: ignored
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(alert->isBeingDismissed());
    drain();
    EXPECT_EQ(events, (std::vector<std::string>{"handler Y"}));
    EXPECT_EQ(window->subviews().size(), 1u);
    EXPECT_TRUE(Animator::shared().history().back().animated);
}

TEST_F(Alerts, CancelChoosesTheCancelStyleAction) {
    auto alert = makeAlert();
    root->presentViewController(alert, false, {});
    drain();
    EXPECT_TRUE(alert->chooseCancelAction());
    drain();
    // The cancel action has a null handler, so choosing it succeeds and dismisses the alert
    // without logging an event.
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(root->presentedViewController(), nullptr);
    // An alert without actions has no cancel-style one to choose, so the call reports false.
    auto bare = AlertController::alertControllerWithTitle("t", std::nullopt, AlertControllerStyle::ActionSheet);
    EXPECT_FALSE(bare->chooseCancelAction());
}

} // namespace

#include "app/shell/Settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/base/AutoreleasePool.h"
#include "platform/desktop/MessageBox.h"
#include "scene/director/Director.h"

namespace stage2d {
namespace {

// The rating prompt with store services and an alert that answer as the test says.
class RatingPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a director the alert waits for its next tick; these tests see
        // it at once, so a director an earlier test of the suite left goes.
        if (Director::hasInstance()) {
            Director::getInstance()->release();
            PoolManager::getInstance()->getCurrentPool()->clear();
        }
        Settings::setStoreServices({[this] { return online; }, [] { return std::string("store://app/1"); },
                                    [this](const std::string& url) { opened.push_back(url); }});
        setAlertPresenter([this](const std::string& title, const std::string&, const std::string& confirm,
                                 const std::string& cancel) {
            alerts.push_back(title + "|" + confirm + "|" + cancel);
            return answerConfirm;
        });
        setMessageBoxPresenter([this](const std::string& message, const std::string&) { boxes.push_back(message); });
        settings->resetForTesting();
        settings->setRated(false);
        settings->setCoin(0);
    }
    void TearDown() override {
        Settings::setStoreServices({});
        setAlertPresenter(nullptr);
        setMessageBoxPresenter(nullptr);
        settings->resetForTesting();
    }

    // Which of `calls` showRate calls brought the prompt up (1-based).
    std::vector<int> promptsOver(int calls) {
        std::vector<int> shown;
        for (int call = 1; call <= calls; ++call) {
            const std::size_t before = alerts.size();
            settings->showRate();
            if (alerts.size() > before) shown.push_back(call);
        }
        return shown;
    }

    Settings* settings = Settings::getInstance();
    bool online = true;
    bool answerConfirm = false;
    std::vector<std::string> alerts;
    std::vector<std::string> opened;
    std::vector<std::string> boxes;
};

TEST_F(RatingPromptTest, OfflineNothingIsShownAndTheCounterStays) {
    online = false;
    EXPECT_TRUE(promptsOver(6).empty());
    online = true;
    EXPECT_EQ(promptsOver(5), (std::vector<int>{2, 5}));
}

TEST_F(RatingPromptTest, CancelChangesNothing) {
    EXPECT_EQ(promptsOver(8), (std::vector<int>{2, 5, 8}));
    EXPECT_EQ(alerts.front(), "msgRateTitle|Confirm|Cancel");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(settings->getCoin(), 0);
    EXPECT_FALSE(settings->hasRated());
}

TEST_F(RatingPromptTest, ConfirmRatesOnceAndRewards) {
    answerConfirm = true;
    EXPECT_EQ(promptsOver(9), (std::vector<int>{2}));
    EXPECT_EQ(opened, (std::vector<std::string>{"store://app/1"}));
    EXPECT_EQ(settings->getCoin(), 5);
    EXPECT_EQ(boxes, (std::vector<std::string>{"msgRateBonusMessage"}));
    EXPECT_TRUE(settings->hasRated());
    settings->rateNow();
    EXPECT_EQ(settings->getCoin(), 10);
}

// A target that only the dialog holds any more gets no answer.
TEST_F(RatingPromptTest, ADialogWhoseTargetWasLetGoAnswersNobody) {
    struct Recorder : CCDialogCallBack {
        std::vector<bool> answers;
        void onDialogClosed(bool cancelled) override { answers.push_back(cancelled); }
    } recorder;
    struct Held : Ref {};
    Ref* held = new Held();
    showAlertDialog(held, &recorder, "t", "m", "Yes", "");
    EXPECT_EQ(recorder.answers, (std::vector<bool>{true}));
    EXPECT_EQ(alerts.back(), "t|Yes|Cancel");

    setAlertPresenter([&](const std::string&, const std::string&, const std::string&, const std::string&) {
        held->release();  // the last other owner lets go while the alert is up
        return true;
    });
    showAlertDialog(held, &recorder, "t", "m", "", "");
    EXPECT_EQ(recorder.answers.size(), 1u);
    // The dialog's own holds went to the pool: emptying it frees the target.
    EXPECT_EQ(held->getReferenceCount(), 2u);
    PoolManager::getInstance()->getCurrentPool()->clear();
}

}  // namespace
}  // namespace stage2d

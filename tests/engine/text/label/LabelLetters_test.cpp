// Letters handed out by a label: each writes its own quad into the label's page
// atlas, so moving or hiding one changes what the label draws, and letters
// beyond a shortened text go away.
#include <gtest/gtest.h>

#include "engine/text/label/LabelTestSupport.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/atlas/TextureAtlas.h"
#include "scene/sprite/Sprite.h"
#include "text/label/Label.h"
#include "text/label/LabelLetter.h"

namespace stage2d {
namespace {

using label_test::kMonoFont;

class LabelLettersTest : public label_test::LabelGLTest {
protected:
    static Label* placed(const std::string& text) {
        Label* label = Label::createWithTTF(text, kMonoFont, 28);
        label->setAnchorPoint(Vec2::ZERO);
        label->setPosition(10, 20);
        return label;
    }
    Rect box(Label* label) const {
        const Size size = label->getContentSize();
        return Rect(10, 20, size.width, size.height);
    }
};

TEST_F(LabelLettersTest, OnlyDrawnCharactersHaveLetters) {
    Label* label = placed("AB\nC");
    EXPECT_EQ(label->getLetter(2), nullptr);  // the newline
    EXPECT_EQ(label->getLetter(4), nullptr);
    EXPECT_EQ(label->getLetter(-1), nullptr);
    Sprite* letter = label->getLetter(1);
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(label->getLetter(1), letter);
    EXPECT_EQ(letter->getParent(), label);
    EXPECT_EQ(Label::createWithSystemFont("AB", "Sans", 20)->getLetter(0), nullptr);
}

TEST_F(LabelLettersTest, MovingAndHidingALetterChangesWhatTheLabelDraws) {
    Label* label = placed("HHH");
    render(label);
    const int all = countPixels(box(label), label_test::isLit).inside;

    auto* hidden = dynamic_cast<LabelLetter*>(label->getLetter(1));
    ASSERT_NE(hidden, nullptr);
    hidden->setVisible(false);
    EXPECT_FALSE(hidden->isLetterVisible());
    render(label);
    const int twoLetters = countPixels(box(label), label_test::isLit).inside;
    EXPECT_NEAR(twoLetters, all * 2 / 3, all / 10);
    // The hidden letter keeps its place and its quad, transparent.
    const V3F_C4B_T2F_Quad& quad = label->getPageAtlases()[0]->getQuads()[hidden->getAtlasIndex()];
    EXPECT_EQ(quad.tl.colors.a, 0);

    // The last letter moved up out of the box: its pixels leave with it.
    Sprite* moved = label->getLetter(2);
    ASSERT_NE(moved, nullptr);
    moved->setPositionY(moved->getPositionY() + 40);
    render(label);
    const auto afterMove = countPixels(box(label), label_test::isLit);
    EXPECT_NEAR(afterMove.inside, all / 3, all / 10);
    EXPECT_GT(afterMove.outside, all / 5);
}

TEST_F(LabelLettersTest, AShorterTextTakesItsLettersAway) {
    Label* label = placed("ABCD");
    Sprite* kept = label->getLetter(1);
    Sprite* dropped = label->getLetter(3);
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(dropped, nullptr);
    dropped->retain();
    EXPECT_EQ(label->getChildrenCount(), 2);
    label->setString("AB");
    label->getContentSize();
    EXPECT_EQ(label->getChildrenCount(), 1);
    EXPECT_EQ(dropped->getParent(), nullptr);
    EXPECT_EQ(kept->getParent(), label);
    dropped->release();
    // A removed letter is forgotten: asking again makes a new one.
    label->removeChild(kept);
    Sprite* again = label->getLetter(1);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getParent(), label);
}

// A letter kept after it left its label (taken out, or the label gone) no
// longer writes into the label's pages: they may be freed, or the quad may
// belong to the letter made in its place.
TEST_F(LabelLettersTest, ALetterThatLeftItsLabelWritesNowhere) {
    Label* label = placed("AB");
    label->retain();
    auto* removed = dynamic_cast<LabelLetter*>(label->getLetter(0));
    auto* outliving = dynamic_cast<LabelLetter*>(label->getLetter(1));
    ASSERT_NE(removed, nullptr);
    ASSERT_NE(outliving, nullptr);
    removed->retain();
    outliving->retain();

    label->removeChild(removed);
    auto* replacement = dynamic_cast<LabelLetter*>(label->getLetter(0));
    ASSERT_NE(replacement, nullptr);
    replacement->setVisible(false);
    removed->setVisible(true);
    EXPECT_EQ(label->getPageAtlases()[0]->getQuads()[replacement->getAtlasIndex()].tl.colors.a, 0);

    label->release();
    PoolManager::getInstance()->getCurrentPool()->clear();  // the label and its pages go
    outliving->setColor(Color3B::RED);
    outliving->setPosition(5, 5);
    outliving->updateTransform();
    for (LabelLetter* letter : {removed, outliving}) {
        EXPECT_EQ(letter->getTextureAtlas(), nullptr);
        letter->release();
    }
}

// A letter asked for while every child of the label goes stays, and so does
// its record: the records go with exactly the letters taken out. The label
// forgot every letter first and the walk took the new one out too, leaving a
// record of a letter that was no longer a child (and then freed).
TEST_F(LabelLettersTest, ALetterMadeWhileEveryChildGoesStaysRecorded) {
    Label* label = placed("ABC");
    label->retain();
    Sprite* first = label->getLetter(0);
    ASSERT_NE(label->getLetter(1), nullptr);
    ASSERT_NE(first, nullptr);
    label->onEnter();
    Sprite* late = nullptr;
    first->setOnExitCallback([label, &late] { late = label->getLetter(2); });
    label->removeAllChildren();
    ASSERT_NE(late, nullptr);
    ASSERT_EQ(label->getChildrenCount(), 1);
    EXPECT_EQ(label->getChildren().at(0), late);
    PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(label->getLetter(2), late);
    EXPECT_EQ(late->getParent(), label);
    Sprite* again = label->getLetter(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getParent(), label);
    EXPECT_EQ(label->getChildrenCount(), 2);
    label->onExit();
    label->release();
}

}  // namespace
}  // namespace stage2d

// The label atlas: one cell of the character map per byte, the property-list
// form and its failures, and the quads it draws.
#include <gtest/gtest.h>

#include "engine/text/label/LabelTestSupport.h"
#include "foundation/base/Value.h"
#include "platform/FileUtils.h"
#include "renderer/atlas/TextureAtlas.h"
#include "support/ScratchFolder.h"
#include "text/label/LabelAtlas.h"

namespace stage2d {
namespace {

class LabelAtlasTest : public label_test::LabelGLTest {
protected:
    void SetUp() override {
        LabelGLTest::SetUp();
        image = folder.file("digits.png");
        text_test::writePng(image, 160, 24);
    }
    test::ScratchFolder folder;
    std::string image;
};

TEST_F(LabelAtlasTest, EachByteSelectsItsCell) {
    LabelAtlas* label = LabelAtlas::create("012", image, 16, 24, '0');
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getContentSize(), Size(48, 24));
    EXPECT_EQ(label->getItemsPerRow(), 10);
    EXPECT_EQ(label->getQuadsToDraw(), 3);
    const V3F_C4B_T2F_Quad* quads = label->getTextureAtlas()->getQuads();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(quads[i].tl.texCoords.u, 0.1f * i);
        EXPECT_FLOAT_EQ(quads[i].br.texCoords.u, 0.1f * (i + 1));
        EXPECT_FLOAT_EQ(quads[i].br.texCoords.v, 1.0f);
        EXPECT_EQ(quads[i].bl.vertices, Vec3(16.0f * i, 0, 0));
        EXPECT_EQ(quads[i].tr.vertices, Vec3(16.0f * (i + 1), 24, 0));
    }
    EXPECT_EQ(label->getDescription(), "<LabelAtlas | Tag = -1, Label = '012'>");

    // A byte below the first character wraps round to cell 255: row 5, column 25.
    label->setString("/");
    EXPECT_FLOAT_EQ(quads[0].tl.texCoords.u, 0.5f);
    EXPECT_FLOAT_EQ(quads[0].tl.texCoords.v, 25.0f);
    // A shorter string keeps the capacity and draws fewer quads.
    EXPECT_EQ(label->getTextureAtlas()->getCapacity(), 3);
    EXPECT_EQ(label->getQuadsToDraw(), 1);
    // A character of two bytes takes two cells.
    label->setString("\xC3\xA9");
    EXPECT_EQ(label->getQuadsToDraw(), 2);
}

TEST_F(LabelAtlasTest, ItDrawsItsCellsInsideItsBox) {
    LabelAtlas* label = LabelAtlas::create("0123", image, 16, 24, '0');
    ASSERT_NE(label, nullptr);
    label->setPosition(20, 30);
    render(label);
    const auto lit = countPixels(Rect(20, 30, 64, 24), label_test::isLit);
    EXPECT_EQ(lit.inside, 64 * 24);
    EXPECT_EQ(lit.outside, 0);
}

TEST_F(LabelAtlasTest, ThePropertyListFormFailsWithoutItsImageAndSetStringNeedsAnAtlas) {
    ValueMap dict;
    dict["textureFilename"] = Value("digits.png");
    dict["itemWidth"] = Value(16);
    dict["itemHeight"] = Value(24);
    dict["firstChar"] = Value(48);
    const std::string plist = folder.file("digits.plist");
    ASSERT_TRUE(FileUtils::getInstance()->writeToFile(dict, plist));
    LabelAtlas* label = LabelAtlas::create("42", plist);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getContentSize(), Size(32, 24));

    dict["textureFilename"] = Value("missing.png");
    const std::string broken = folder.file("broken.plist");
    ASSERT_TRUE(FileUtils::getInstance()->writeToFile(dict, broken));
    EXPECT_EQ(LabelAtlas::create("42", broken), nullptr);

    // An atlas that was never initialised ignores its string instead of
    // writing through a missing texture atlas.
    LabelAtlas* empty = LabelAtlas::create();
    empty->setString("12");
    EXPECT_EQ(empty->getString(), "");
    EXPECT_EQ(LabelAtlas::create("1", folder.file("none.png"), 16, 24, '0'), nullptr);
}

}  // namespace
}  // namespace stage2d

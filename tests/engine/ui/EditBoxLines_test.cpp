// What a multi-line edit box draws of a second line: every line that fits
// the box's height is drawn whole, shown or being edited; the default font
// size (two thirds of the height) leaves no room for a second line.
#include "UiTestSupport.h"

#include "core/base/IMEDispatcher.h"
#include "text/label/Label.h"
#include "ui/editbox/EditBox.h"
#include "ui/sprite/Scale9Sprite.h"

#include <string>
#include <vector>

namespace stage2d {
namespace {

class EditBoxLinesTest : public test::UiPixelTest {
protected:
    // Lit pixels of the whole target: the box draws no background.
    static int litPixels() {
        std::vector<uint8_t> rgba(static_cast<size_t>(960 * 640) * 4);
        glReadPixels(0, 0, 960, 640, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int count = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            if (rgba[i] > 128) ++count;
        }
        return count;
    }
    // The pixels a multi-line box (the default input mode) draws of `text`.
    int drawn(float height, int fontSize, const std::string& text, bool editing) {
        auto* box = ui::EditBox::create(Size(400, height), ui::Scale9Sprite::create());
        box->setAnchorPoint(Vec2::ZERO);
        box->setPosition(Vec2(100, 100));
        if (fontSize > 0) box->setFontSize(fontSize);
        scene->addChild(box);
        box->setText(text.c_str());
        if (editing) box->openKeyboard();
        render();  // places the field at the box's frame
        render();
        const int count = litPixels();
        if (editing) IMEDispatcher::sharedDispatcher()->dispatchControlKey(EventKeyboard::KeyCode::KEY_ENTER);
        box->removeFromParent();
        return count;
    }
};

// Two equal lines draw twice the pixels of one when both fit the box, shown
// or edited (the cursor adds a few); a second line that does not fit is cut.
TEST_F(EditBoxLinesTest, ASecondLineThatFitsIsDrawnWhole) {
    const struct {
        float height;
        int fontSize;  // 0: the default, two thirds of the height
    } cases[] = {{60, 0}, {60, 20}, {60, 50}, {120, 0}, {120, 20}, {120, 50}, {200, 30}};
    for (const auto& c : cases) {
        const float size = c.fontSize > 0 ? static_cast<float>(c.fontSize) : c.height * 2 / 3;
        const bool fits = Label::createWithSystemFont("WWW\nWWW", "", size)->getContentSize().height <= c.height;
        SCOPED_TRACE(testing::Message() << "height " << c.height << ", font size " << size);
        if (c.fontSize == 0) {
            EXPECT_FALSE(fits) << "the default size leaves room for a second line";
        }
        const double shown =
            double(drawn(c.height, c.fontSize, "WWW\nWWW", false)) / drawn(c.height, c.fontSize, "WWW", false);
        const double edited =
            double(drawn(c.height, c.fontSize, "WWW\nWWW", true)) / drawn(c.height, c.fontSize, "WWW", true);
        if (fits) {
            EXPECT_GT(shown, 1.95);
            EXPECT_GT(edited, 1.7);
        } else {
            EXPECT_LT(shown, 1.95);
        }
    }
}

}  // namespace
}  // namespace stage2d

// Exploration: what a multi-line edit box draws of a second line.
#include "UiTestSupport.h"

#include "core/base/IMEDispatcher.h"
#include "text/label/Label.h"
#include "ui/editbox/DesktopTextFields.h"
#include "ui/editbox/EditBox.h"
#include "ui/editbox/EditBoxImplLinux.h"
#include "ui/editbox/UIEditBoxImplLinux.h"
#include "ui/sprite/Scale9Sprite.h"

#include <cstdio>
#include <string>
#include <vector>

namespace stage2d {
namespace {

class EditBoxLinesTest : public test::UiPixelTest {
protected:
    int bright(int left, int right, int bottom, int top) {
        std::vector<uint8_t> rgba(static_cast<size_t>((right - left) * (top - bottom)) * 4);
        glReadPixels(left, bottom, right - left, top - bottom, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int count = 0;
        for (size_t i = 0; i < rgba.size(); i += 4) {
            if (rgba[i] > 128) ++count;
        }
        return count;
    }
    int drawn(float height, int fontSize, const std::string& text, bool editing) {
        auto* box = ui::EditBox::create(Size(400, height), ui::Scale9Sprite::create());
        box->setAnchorPoint(Vec2::ZERO);
        box->setPosition(Vec2(100, 100));
        if (fontSize > 0) box->setFontSize(fontSize);
        scene->addChild(box);
        box->setText(text.c_str());
        if (editing) box->openKeyboard();
        render();
        render();
        const int count = bright(0, 960, 0, 640);
        if (editing) IMEDispatcher::sharedDispatcher()->dispatchControlKey(EventKeyboard::KeyCode::KEY_ENTER);
        box->removeFromParent();
        return count;
    }
};

TEST_F(EditBoxLinesTest, Explore) {
    for (float height : {40.0f, 60.0f, 120.0f, 200.0f}) {
        for (int font : {0, 10, 20, 30, 40, 50, 60}) {
            for (bool editing : {false, true}) {
                const int one = drawn(height, font, "WWW", editing);
                const int two = drawn(height, font, "WWW\nWWW", editing);
                auto* label = Label::createWithSystemFont("WWW\nWWW", "", font > 0 ? float(font) : height * 2 / 3);
                auto* label1 = Label::createWithSystemFont("WWW", "", font > 0 ? float(font) : height * 2 / 3);
                std::printf("h %g font %d editing %d: one %d two %d ratio %.2f  label2 h %g label1 h %g\n", height, font,
                            editing, one, two, one ? double(two) / one : 0.0, label->getContentSize().height,
                            label1->getContentSize().height);
            }
        }
    }
}

}  // namespace
}  // namespace stage2d

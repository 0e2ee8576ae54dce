#pragma once

#include "scene/sprite/Sprite.h"

namespace stage2d {

// One letter of a label handed out to move, colour or hide one character. The
// node itself stays hidden and draws nothing: it writes its transformed,
// coloured quad into the label's page atlas at its index, and the label draws
// the page. A letter without an atlas (an empty glyph, or a page gone with its
// atlas) writes nothing. Main thread only.
class LabelLetter : public Sprite {
public:
    // An empty letter.
    static LabelLetter* create();
    static LabelLetter* createWithTexture(Texture2D* texture, const Rect& rect, bool rotated = false);

    // Shows or hides the letter's quad (alpha 0); the node stays hidden.
    void setVisible(bool visible) override;
    bool isLetterVisible() const { return _letterVisible; }
    void draw(Renderer*, const Mat4&, uint32_t) override {}
    void updateTransform() override;

protected:
    void updateColor() override;

private:
    bool _letterVisible = true;
};

}  // namespace stage2d

/*
 * Stretches a label to a given size, each axis on its own.
 */
#include "ui/text/LabelFit.h"

#include "text/label/Label.h"

namespace stage2d::ui {

void fitLabelToSize(Label* label, const Size& size, bool ignoreSize) {
    if (ignoreSize) {
        label->setScale(1.0f);
    } else {
        const Size textureSize = label->getContentSize();
        // An empty label would divide by zero below.
        if (textureSize.width <= 0.0f || textureSize.height <= 0.0f) {
            label->setScale(1.0f);
            return;
        }
        // Size 100x40 over a 50x40 label gives scales 2 and 1.
        label->setScaleX(size.width / textureSize.width);
        label->setScaleY(size.height / textureSize.height);
    }
    label->setPosition(Vec2(size.width / 2.0f, size.height / 2.0f));
}

}  // namespace stage2d::ui

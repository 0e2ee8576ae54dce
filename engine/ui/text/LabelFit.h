#pragma once

#include "foundation/math/Size.h"

namespace stage2d {
class Label;
}

namespace stage2d::ui {

// Scales `label` to fill `size` (scale 1 when `ignoreSize` or the label has no
// area, which also leaves it where it is) and centres it.
void fitLabelToSize(Label* label, const Size& size, bool ignoreSize);

}  // namespace stage2d::ui

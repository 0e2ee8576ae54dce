#pragma once

namespace stage2d::ui {

// Space kept around a widget by the layout that places it.
struct Margin {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;

    Margin() = default;
    Margin(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

    void setMargin(float l, float t, float r, float b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    // Plain float comparison: a NaN makes two margins unequal.
    bool equals(const Margin& other) const {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
    bool operator==(const Margin& other) const { return equals(other); }

    static const Margin ZERO;
};

inline const Margin Margin::ZERO{};

}  // namespace stage2d::ui

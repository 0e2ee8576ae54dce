/*
 * Positions the children of a layout container from their layout parameters. The two linear
 * managers walk the children once and carry a running edge, so each widget starts where the one
 * before it ended. The relative manager records its children in `_entries` and places them in the
 * same walk where it can; the rest wait until all names are known and are retried pass by pass. In
 * each retry `place` asks `positionAgainstRelative` for a position, shifts it by `applyMargin` and
 * marks the entry placed, which is what lets the widgets that depend on it go next.
 */
#include "ui/layout/LayoutManager.h"

#include "ui/layout/LaidOutWidgets.h"
#include "ui/layout/LayoutProtocol.h"
#include "ui/widget/Widget.h"

#include <cstdint>
#include <functional>
#include <new>
#include <string_view>
#include <vector>

namespace stage2d::ui {

namespace {
// Yields null when the allocation fails, because the nothrow form of new reports failure that way
// instead of throwing.
template <class T>
T* createAutoreleased() {
    auto* manager = new (std::nothrow) T();
    if (manager) manager->autorelease();
    return manager;
}

using Gravity = LinearLayoutParameter::LinearGravity;
using Align = RelativeLayoutParameter::RelativeAlign;

// The parameter's kind names its class (each class sets its own kind), so the
// kind test stands in for a dynamic cast on every child of a pass.
LinearLayoutParameter* asLinear(LayoutParameter* parameter) {
    return parameter && parameter->getLayoutType() == LayoutParameter::Type::LINEAR
               ? static_cast<LinearLayoutParameter*>(parameter)
               : nullptr;
}

// Entries between the one placed and the one whose memory is asked for.
constexpr std::size_t kPrefetchAhead = 8;

// The relative layout's names, for one pass: hashes in one flat table probed
// in order (a node-based map would scatter its entries over memory), each slot
// the index of the first entry of its name. Names are compared only when the
// hashes match, through the caller's `same` (index -> whether that entry's
// name is the one sought).
class NameIndex {
public:
    explicit NameIndex(std::size_t count) {
        // The capacity is a power of two, so the mask can replace a modulo, and at least twice the
        // count, so an empty slot is left to end a probe. A count of 8 gives 16 slots, 9 gives 32
        // and 20 gives 64. Inserting more distinct names than the table has slots would make the
        // probing loops run forever.
        std::size_t capacity = 16;
        while (capacity < 2 * count) capacity *= 2;
        _slots.assign(capacity, Slot{0, kEmpty});
        _mask = capacity - 1;
    }

    // Keeps the first entry of a name.
    template <class Same>
    void insert(std::size_t hash, std::size_t index, Same&& same) {
        const uint32_t check = checkOf(hash);
        for (std::size_t at = hash & _mask;; at = (at + 1) & _mask) {
            Slot& slot = _slots[at];
            // An empty slot proves the name is absent, since entries are never removed and a probe
            // passes over occupied slots only.
            if (slot.index == kEmpty) {
                slot = Slot{check, static_cast<uint32_t>(index)};
                return;
            }
            // A later duplicate is dropped here. With entries named a, b, a the index keeps 0 for
            // a, and entry 2 cannot be found by its name.
            if (slot.check == check && same(slot.index)) return;
        }
    }

    // Asks for the first slot a hash probes.
    void prefetch(std::size_t hash) const { __builtin_prefetch(&_slots[hash & _mask]); }

    // The entry of a name, or -1.
    template <class Same>
    std::ptrdiff_t find(std::size_t hash, Same&& same) const {
        const uint32_t check = checkOf(hash);
        for (std::size_t at = hash & _mask;; at = (at + 1) & _mask) {
            const Slot& slot = _slots[at];
            if (slot.index == kEmpty) return -1;
            if (slot.check == check && same(slot.index)) return static_cast<std::ptrdiff_t>(slot.index);
        }
    }

private:
    // Eight bytes a slot keep the table small enough to stay in the caches:
    // the hash's high half (its low bits pick the slot) and a 32-bit index (a
    // layout of four billion children does not fit in memory anyway).
    static constexpr uint32_t kEmpty = UINT32_MAX;
    struct Slot {
        uint32_t check;
        uint32_t index;
    };
    // Widened to 64 bits first, because shifting a 32-bit size_t by 32 is undefined. On such a
    // platform each check is 0 and the name comparison alone decides.
    static uint32_t checkOf(std::size_t hash) { return static_cast<uint32_t>(static_cast<uint64_t>(hash) >> 32); }
    std::vector<Slot> _slots;
    std::size_t _mask = 0;
};

// A missing parameter and one of another kind both give null, so callers need a single test.
RelativeLayoutParameter* asRelative(LayoutParameter* parameter) {
    return parameter && parameter->getLayoutType() == LayoutParameter::Type::RELATIVE
               ? static_cast<RelativeLayoutParameter*>(parameter)
               : nullptr;
}
}  // namespace

LinearHorizontalLayoutManager* LinearHorizontalLayoutManager::create() {
    return createAutoreleased<LinearHorizontalLayoutManager>();
}

// Advances leftBoundary from child to child, so the order of the layout's elements is the order of
// the row. A child without a linear parameter is skipped and takes up no space.
void LinearHorizontalLayoutManager::doLayout(LayoutProtocol* layout) {
    const Size layoutSize = layout->getLayoutContentSize();
    float leftBoundary = 0.0f;
    LaidOutWidgets::forEach(layout->getLayoutElements(), [&](Widget* child, LayoutParameter* base) {
        auto* parameter = asLinear(base);
        if (!parameter) return;
        const Vec2 ap = child->getAnchorPoint();
        const Size cs = child->getContentSize();
        // The position is that of the anchor point, so the anchor's share of the width is added to
        // put the left edge on the boundary: at boundary 100, a width of 40 and an anchor of 0.5
        // give 120.
        float x = leftBoundary + ap.x * cs.width;
        float y;
        switch (parameter->getGravity()) {
            case Gravity::BOTTOM:
                y = ap.y * cs.height;
                break;
            // Centres the box whatever its anchor: in a height of 200, a child 40 high with anchor
            // 0 gets 100 - 20 = 80 and spans 80 to 120.
            case Gravity::CENTER_VERTICAL:
                y = layoutSize.height * 0.5f - (0.5f - ap.y) * cs.height;
                break;
            // Top alignment also serves NONE and the gravities that only have a meaning in a
            // column.
            default:
                y = layoutSize.height - (1.0f - ap.y) * cs.height;
                break;
        }
        const Margin& margin = parameter->getMargin();
        x += margin.left;
        y -= margin.top;
        child->setPosition(Vec2(x, y));
        // Read after setPosition, because the next widget starts from this one's new edge, its
        // left margin included.
        leftBoundary = child->getRightBoundary() + margin.right;
    });
}

LinearVerticalLayoutManager* LinearVerticalLayoutManager::create() {
    return createAutoreleased<LinearVerticalLayoutManager>();
}

// The same walk turned downwards: y grows upwards, so topBoundary starts at the full height and
// falls with each child placed.
void LinearVerticalLayoutManager::doLayout(LayoutProtocol* layout) {
    const Size layoutSize = layout->getLayoutContentSize();
    float topBoundary = layoutSize.height;
    LaidOutWidgets::forEach(layout->getLayoutElements(), [&](Widget* node, LayoutParameter* base) {
        auto* parameter = asLinear(base);
        if (!parameter) return;
        const Vec2 ap = node->getAnchorPoint();
        const Size cs = node->getContentSize();
        float x;
        switch (parameter->getGravity()) {
            case Gravity::RIGHT:
                x = layoutSize.width - (1.0f - ap.x) * cs.width;
                break;
            case Gravity::CENTER_HORIZONTAL:
                x = layoutSize.width * 0.5f - (0.5f - ap.x) * cs.width;
                break;
            // Left alignment also serves NONE and the gravities that only have a meaning in a row.
            default:
                x = ap.x * cs.width;
                break;
        }
        float y = topBoundary - (1.0f - ap.y) * cs.height;
        const Margin& margin = parameter->getMargin();
        x += margin.left;
        y -= margin.top;
        node->setPosition(Vec2(x, y));
        // The bottom edge less the bottom margin. A widget at y 265 with height 50, anchor 0.5 and
        // bottom margin 5 ends at 240 and leaves 235 for the next one.
        topBoundary = node->getPosition().y - ap.y * cs.height - margin.bottom;
    });
}

// --- relative ------------------------------------------------------------------------------------

RelativeLayoutManager* RelativeLayoutManager::create() { return createAutoreleased<RelativeLayoutManager>(); }

// Expects `_entries` to be empty on entry, since the name index stores positions in it counted
// from zero; the clear at the end restores that.
void RelativeLayoutManager::doLayout(LayoutProtocol* layout) {
    const Vector<Node*>& elements = layout->getLayoutElements();
    const Size layoutSize = layout->getLayoutContentSize();
    const std::hash<std::string_view> hash;
    _entries.reserve(elements.size());
    NameIndex index(elements.size());
    const auto nameOf = [this](std::size_t i) -> const std::string& {
        return _entries[i].parameter->getRelativeName();
    };

    // The first pass walks the children once: each is indexed by its name,
    // resolved against the names seen so far and placed when it can be. A
    // widget naming one further on waits, as it would for a sibling placed
    // later in any pass, and is resolved once every name is known.
    bool waiting = false;
    struct Hashes {
        std::size_t name = 0, target = 0;
    };
    // Hashed a stage early, while the parameter is at hand, so the index
    // slots they probe are on their way when the widget is placed.
    const auto hashAhead = [&](Widget*, LayoutParameter* base) {
        // Both hashes stay zero for a child of another kind, which the placing step drops before
        // it reads them.
        Hashes hashes;
        if (RelativeLayoutParameter* parameter = asRelative(base)) {
            hashes.name = hash(parameter->getRelativeName());
            hashes.target = hash(parameter->getRelativeToWidgetName());
            index.prefetch(hashes.name);
            index.prefetch(hashes.target);
        }
        return hashes;
    };
    LaidOutWidgets::forEach<RelativeLayoutParameter>(
        elements, hashAhead, [&](Widget* child, LayoutParameter* base, const Hashes& hashes) {
            // A widget whose current parameter is of another kind is neither counted
            // nor placed.
            RelativeLayoutParameter* parameter = asRelative(base);
            if (!parameter) return;
            // Reset before any attempt, so a widget that is never placed, such as one in a cycle,
            // ends the layout with the flag false.
            parameter->_put = false;
            const std::size_t at = _entries.size();
            // Starts as resolved with no sibling, which is final for a widget that names none.
            _entries.push_back({child, parameter, -1, hashes.target, true, false});
            Entry& entry = _entries.back();
            const std::string& name = parameter->getRelativeName();
            // Inserted before the lookup below, so a widget that names itself finds itself, is
            // never placed beforehand and waits like any other cycle.
            index.insert(hashes.name, at, [&](std::size_t other) { return nameOf(other) == name; });
            const std::string& target = parameter->getRelativeToWidgetName();
            if (!target.empty()) {
                entry.relative = index.find(hashes.target, [&](std::size_t other) { return nameOf(other) == target; });
                // A hit is final even while names are still being added, because the index keeps
                // the first entry of a name and a later duplicate cannot replace it.
                entry.resolved = entry.relative >= 0;
            }
            if (!place(entry, layoutSize)) waiting = true;
        });
    // Skipped when nothing waits: a parent-aligned widget may still have an unresolved sibling
    // then, but its position does not depend on it.
    if (waiting) {
        for (Entry& entry : _entries) {
            if (entry.resolved) continue;
            const std::string& target = entry.parameter->getRelativeToWidgetName();
            entry.relative = index.find(entry.targetHash, [&](std::size_t other) { return nameOf(other) == target; });
            // Set even when the name was not found. The index of -1 is then final, and `place`
            // stops waiting for that sibling.
            entry.resolved = true;
        }
    }
    // Later passes, while the last one left some waiting and placed some.
    for (std::size_t passes = _entries.size(); waiting && passes > 0; --passes) {
        bool placedAny = false;
        waiting = false;
        for (std::size_t i = 0; i < _entries.size(); ++i) {
            // The widgets of a pass are far apart in memory: ask for those a
            // few entries ahead while placing this one.
            if (i + kPrefetchAhead < _entries.size()) {
                const Entry& ahead = _entries[i + kPrefetchAhead];
                LaidOutWidgets::prefetch(ahead.widget);
                LaidOutWidgets::prefetch(ahead.parameter, sizeof(RelativeLayoutParameter));
            }
            Entry& entry = _entries[i];
            if (entry.placed) continue;
            if (place(entry, layoutSize)) {
                placedAny = true;
            } else {
                waiting = true;
            }
        }
        if (!placedAny) break;
    }
    // Drops the raw pointers, which are only meant to be used during the pass; the vector keeps
    // its capacity.
    _entries.clear();
}

// Leaves the widget and both flags untouched when it returns false, so the same entry can be tried
// again. The flags are set after setPosition because a dependent widget reads this one's
// boundaries as soon as it sees `placed`.
bool RelativeLayoutManager::place(Entry& entry, const Size& layoutSize) {
    Vec2 position;
    if (!positionAgainstRelative(entry, layoutSize, &position)) return false;
    applyMargin(*entry.parameter, &position);
    entry.widget->setPosition(position);
    entry.parameter->_put = true;
    entry.placed = true;
    return true;
}

// Computes where the anchor point goes. An edge on the low side adds ap * size and one on the high
// side subtracts (1 - ap) * size, so the box touches the chosen edge for any anchor.
bool RelativeLayoutManager::positionAgainstRelative(const Entry& entry, const Size& layoutSize, Vec2* position) const {
    const Vec2 ap = entry.widget->getAnchorPoint();
    const Size cs = entry.widget->getContentSize();
    *position = Vec2::ZERO;
    const Entry* relativeEntry = entry.relative >= 0 ? &_entries[static_cast<std::size_t>(entry.relative)] : nullptr;
    Widget* relative = relativeEntry ? relativeEntry->widget : nullptr;
    const Align align = entry.parameter->getAlign();
    const Size ls = layoutSize;
    const int value = static_cast<int>(align);
    // Relies on the sibling alignments being one unbroken run in the enum. A new one added outside
    // that run would skip the waiting below and be computed from a sibling not yet placed.
    if (value >= static_cast<int>(Align::ABOVE_ALIGN_LEFT) && value <= static_cast<int>(Align::BELOW_ALIGN_RIGHT)) {
        if (!entry.resolved) return false;  // its sibling comes later
        // No widget bears the name: the position stays at the origin and only the margins move it,
        // so BELOW_ALIGN_LEFT with left 10 and top 5 ends at (10, -5).
        if (!relative) return true;
        if (!relativeEntry->placed) return false;
    }
    // The sibling's edges and size; they stay zero without one, and the parent alignments do not
    // read them.
    float rl = 0, rr = 0, rb = 0, rt = 0, rw = 0, rh = 0;
    if (relative) {
        rl = relative->getLeftBoundary();
        rr = relative->getRightBoundary();
        rb = relative->getBottomBoundary();
        rt = relative->getTopBoundary();
        rw = relative->getContentSize().width;
        rh = relative->getContentSize().height;
    }
    float& x = position->x;
    float& y = position->y;
    switch (align) {
        case Align::NONE:
        case Align::PARENT_TOP_LEFT:
            x = ap.x * cs.width;
            y = ls.height - (1.0f - ap.y) * cs.height;
            break;
        case Align::PARENT_TOP_CENTER:
            x = ls.width * 0.5f - (0.5f - ap.x) * cs.width;
            y = ls.height - (1.0f - ap.y) * cs.height;
            break;
        case Align::PARENT_TOP_RIGHT:
            x = ls.width - (1.0f - ap.x) * cs.width;
            y = ls.height - (1.0f - ap.y) * cs.height;
            break;
        case Align::PARENT_LEFT_CENTER:
            x = ap.x * cs.width;
            y = ls.height * 0.5f - (0.5f - ap.y) * cs.height;
            break;
        case Align::PARENT_CENTER:
            x = ls.width * 0.5f - (0.5f - ap.x) * cs.width;
            y = ls.height * 0.5f - (0.5f - ap.y) * cs.height;
            break;
        case Align::PARENT_RIGHT_CENTER:
            x = ls.width - (1.0f - ap.x) * cs.width;
            y = ls.height * 0.5f - (0.5f - ap.y) * cs.height;
            break;
        case Align::PARENT_BOTTOM_LEFT:
            x = ap.x * cs.width;
            y = ap.y * cs.height;
            break;
        case Align::PARENT_BOTTOM_CENTER:
            x = ls.width * 0.5f - (0.5f - ap.x) * cs.width;
            y = ap.y * cs.height;
            break;
        case Align::PARENT_BOTTOM_RIGHT:
            x = ls.width - (1.0f - ap.x) * cs.width;
            y = ap.y * cs.height;
            break;
        case Align::ABOVE_ALIGN_LEFT:
            x = rl + ap.x * cs.width;
            y = rt + ap.y * cs.height;
            break;
        case Align::ABOVE_CENTER:
            // Lines up the two centres: a sibling at left 100 and 80 wide, with a child 40 wide
            // and anchor 0, gives 100 + 40 + 0 - 20 = 120, so the child spans 120 to 160.
            x = rl + rw * 0.5f + ap.x * cs.width - cs.width * 0.5f;
            y = rt + ap.y * cs.height;
            break;
        case Align::ABOVE_ALIGN_RIGHT:
            x = rr - (1.0f - ap.x) * cs.width;
            y = rt + ap.y * cs.height;
            break;
        case Align::LEFT_OF_ALIGN_TOP:
            // The child's right edge meets the sibling's left edge: at 100, a width of 40 and an
            // anchor of 0.5 give 80.
            x = rl - (1.0f - ap.x) * cs.width;
            y = rt - (1.0f - ap.y) * cs.height;
            break;
        case Align::LEFT_OF_CENTER:
            x = rl - (1.0f - ap.x) * cs.width;
            y = rb + rh * 0.5f + ap.y * cs.height - cs.height * 0.5f;
            break;
        case Align::LEFT_OF_ALIGN_BOTTOM:
            x = rl - (1.0f - ap.x) * cs.width;
            y = rb + ap.y * cs.height;
            break;
        case Align::RIGHT_OF_ALIGN_TOP:
            x = rr + ap.x * cs.width;
            y = rt - (1.0f - ap.y) * cs.height;
            break;
        case Align::RIGHT_OF_CENTER:
            x = rr + ap.x * cs.width;
            y = rb + rh * 0.5f + ap.y * cs.height - cs.height * 0.5f;
            break;
        case Align::RIGHT_OF_ALIGN_BOTTOM:
            x = rr + ap.x * cs.width;
            y = rb + ap.y * cs.height;
            break;
        case Align::BELOW_ALIGN_LEFT:
            x = rl + ap.x * cs.width;
            // The child's top edge meets the sibling's bottom edge: at 50, a height of 20 and an
            // anchor of 0.5 give 40.
            y = rb - (1.0f - ap.y) * cs.height;
            break;
        case Align::BELOW_CENTER:
            x = rl + rw * 0.5f + ap.x * cs.width - cs.width * 0.5f;
            y = rb - (1.0f - ap.y) * cs.height;
            break;
        case Align::BELOW_ALIGN_RIGHT:
            x = rr - (1.0f - ap.x) * cs.width;
            y = rb - (1.0f - ap.y) * cs.height;
            break;
    }
    return true;
}

// Pushes the widget away from the edges it is aligned to, so a centred axis gets no margin. The
// groups must match the alignments of `positionAgainstRelative`: BELOW_ALIGN_LEFT at (100, 50)
// with left 10 and top 5 becomes (110, 45). Only the widget's own margin counts, as the sibling's
// boundaries are taken without its margin.
void RelativeLayoutManager::applyMargin(const RelativeLayoutParameter& parameter, Vec2* position) {
    const Margin& m = parameter.getMargin();
    float& x = position->x;
    float& y = position->y;
    switch (parameter.getAlign()) {
        case Align::NONE:
        case Align::PARENT_TOP_LEFT:
        case Align::RIGHT_OF_ALIGN_TOP:
        case Align::BELOW_ALIGN_LEFT:
            x += m.left;
            y -= m.top;
            break;
        case Align::PARENT_TOP_CENTER:
        case Align::BELOW_CENTER:
            y -= m.top;
            break;
        case Align::PARENT_TOP_RIGHT:
        case Align::LEFT_OF_ALIGN_TOP:
        case Align::BELOW_ALIGN_RIGHT:
            x -= m.right;
            y -= m.top;
            break;
        case Align::PARENT_LEFT_CENTER:
        case Align::RIGHT_OF_CENTER:
            x += m.left;
            break;
        case Align::PARENT_CENTER:
            break;
        case Align::PARENT_RIGHT_CENTER:
        case Align::LEFT_OF_CENTER:
            x -= m.right;
            break;
        case Align::PARENT_BOTTOM_LEFT:
        case Align::ABOVE_ALIGN_LEFT:
        case Align::RIGHT_OF_ALIGN_BOTTOM:
            x += m.left;
            y += m.bottom;
            break;
        case Align::PARENT_BOTTOM_CENTER:
        case Align::ABOVE_CENTER:
            y += m.bottom;
            break;
        case Align::PARENT_BOTTOM_RIGHT:
        case Align::ABOVE_ALIGN_RIGHT:
        case Align::LEFT_OF_ALIGN_BOTTOM:
            x -= m.right;
            y += m.bottom;
            break;
    }
}

}  // namespace stage2d::ui

/*
 * Translates GLFW key numbers into the engine's key codes through one hash table. The table is
 * built on the first lookup, partly from a written list and partly from loops over runs of
 * consecutive keys, and is only read after that. Several GLFW keys may land on one engine code, so
 * the translation cannot be turned round.
 */
#include "platform/desktop/DesktopKeyMap.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <unordered_map>

namespace stage2d {

namespace {

using K = EventKeyboard::KeyCode;

// Filled by the lambda on the first call; C++ makes the initialisation of a local static
// thread-safe, and later calls get the same table by reference. A hash map suits the keys better
// than an array, as they are sparse and include GLFW_KEY_UNKNOWN, which is -1.
const std::unordered_map<int, K>& keyTable() {
    static const std::unordered_map<int, K> table = [] {
        std::unordered_map<int, K> map = {
            {GLFW_KEY_UNKNOWN, K::KEY_NONE},
            {GLFW_KEY_SPACE, K::KEY_SPACE},
            {GLFW_KEY_APOSTROPHE, K::KEY_APOSTROPHE},
            {GLFW_KEY_COMMA, K::KEY_COMMA},
            {GLFW_KEY_MINUS, K::KEY_MINUS},
            {GLFW_KEY_PERIOD, K::KEY_PERIOD},
            {GLFW_KEY_SLASH, K::KEY_SLASH},
            {GLFW_KEY_SEMICOLON, K::KEY_SEMICOLON},
            {GLFW_KEY_EQUAL, K::KEY_EQUAL},
            {GLFW_KEY_LEFT_BRACKET, K::KEY_LEFT_BRACKET},
            {GLFW_KEY_BACKSLASH, K::KEY_BACK_SLASH},
            {GLFW_KEY_RIGHT_BRACKET, K::KEY_RIGHT_BRACKET},
            {GLFW_KEY_GRAVE_ACCENT, K::KEY_GRAVE},
            {GLFW_KEY_WORLD_1, K::KEY_GRAVE},
            {GLFW_KEY_WORLD_2, K::KEY_NONE},
            {GLFW_KEY_ESCAPE, K::KEY_ESCAPE},
            {GLFW_KEY_ENTER, K::KEY_ENTER},
            {GLFW_KEY_TAB, K::KEY_TAB},
            {GLFW_KEY_BACKSPACE, K::KEY_BACKSPACE},
            {GLFW_KEY_INSERT, K::KEY_INSERT},
            {GLFW_KEY_DELETE, K::KEY_DELETE},
            {GLFW_KEY_RIGHT, K::KEY_RIGHT_ARROW},
            {GLFW_KEY_LEFT, K::KEY_LEFT_ARROW},
            {GLFW_KEY_DOWN, K::KEY_DOWN_ARROW},
            {GLFW_KEY_UP, K::KEY_UP_ARROW},
            {GLFW_KEY_PAGE_UP, K::KEY_PG_UP},
            {GLFW_KEY_PAGE_DOWN, K::KEY_PG_DOWN},
            {GLFW_KEY_HOME, K::KEY_HOME},
            {GLFW_KEY_END, K::KEY_END},
            {GLFW_KEY_CAPS_LOCK, K::KEY_CAPS_LOCK},
            {GLFW_KEY_SCROLL_LOCK, K::KEY_SCROLL_LOCK},
            {GLFW_KEY_NUM_LOCK, K::KEY_NUM_LOCK},
            {GLFW_KEY_PRINT_SCREEN, K::KEY_PRINT},
            {GLFW_KEY_PAUSE, K::KEY_PAUSE},
            {GLFW_KEY_KP_DECIMAL, K::KEY_PERIOD},
            {GLFW_KEY_KP_DIVIDE, K::KEY_KP_DIVIDE},
            {GLFW_KEY_KP_MULTIPLY, K::KEY_KP_MULTIPLY},
            {GLFW_KEY_KP_SUBTRACT, K::KEY_KP_MINUS},
            {GLFW_KEY_KP_ADD, K::KEY_KP_PLUS},
            {GLFW_KEY_KP_ENTER, K::KEY_KP_ENTER},
            {GLFW_KEY_KP_EQUAL, K::KEY_EQUAL},
            {GLFW_KEY_LEFT_SHIFT, K::KEY_LEFT_SHIFT},
            {GLFW_KEY_LEFT_CONTROL, K::KEY_LEFT_CTRL},
            {GLFW_KEY_LEFT_ALT, K::KEY_LEFT_ALT},
            {GLFW_KEY_LEFT_SUPER, K::KEY_HYPER},
            {GLFW_KEY_RIGHT_SHIFT, K::KEY_RIGHT_SHIFT},
            {GLFW_KEY_RIGHT_CONTROL, K::KEY_RIGHT_CTRL},
            {GLFW_KEY_RIGHT_ALT, K::KEY_RIGHT_ALT},
            {GLFW_KEY_RIGHT_SUPER, K::KEY_HYPER},
            {GLFW_KEY_MENU, K::KEY_MENU},
        };
        // The runs: digits and keypad digits share codes, letters, F1 to F12.
        for (int i = 0; i <= 9; ++i) {
            // The sum relies on the engine's digit codes being consecutive, as GLFW's are: with i
            // = 7, GLFW_KEY_7 and GLFW_KEY_KP_7 both give KEY_0 + 7.
            map[GLFW_KEY_0 + i] = static_cast<K>(static_cast<int>(K::KEY_0) + i);
            map[GLFW_KEY_KP_0 + i] = static_cast<K>(static_cast<int>(K::KEY_0) + i);
        }
        // Needs KEY_A to KEY_Z to be one unbroken run in the engine's enum; i = 25 is Z.
        for (int i = 0; i < 26; ++i) {
            map[GLFW_KEY_A + i] = static_cast<K>(static_cast<int>(K::KEY_A) + i);
        }
        // i ends at 11, so GLFW_KEY_F1 + 11, which is F12, is the last function key entered.
        for (int i = 0; i < 12; ++i) {
            map[GLFW_KEY_F1 + i] = static_cast<K>(static_cast<int>(K::KEY_F1) + i);
        }
        return map;
    }();
    return table;
}

}  // namespace

EventKeyboard::KeyCode desktopKeyCode(int glfwKey) {
    const auto& table = keyTable();
    // Unlike operator[], find adds no entry for an unknown key, so the shared table can stay
    // const.
    const auto found = table.find(glfwKey);
    return found != table.end() ? found->second : K::KEY_NONE;
}

}  // namespace stage2d

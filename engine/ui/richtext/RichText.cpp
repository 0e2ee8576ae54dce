/*
 * Holds what a rich-text widget is laid out from, an element list and a value map of settings,
 * with the methods that change and read them. Edits to the list, the wrap mode and the ignore-size
 * state set one dirty flag that formatText, reached through adaptRenderers, acts on, so several
 * edits in a row can share one layout. The constructor fills the map first, because some getters
 * read a key without checking that it is there. Colours are kept as strings and parsed again at
 * each read. A link goes to the widget's own handler if it has one, otherwise to the desktop's
 * opener.
 */
#include "ui/richtext/RichText.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/StringUtils.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/UrlOpener.h"

#include <new>

namespace stage2d::ui {

// Each constant's text is its own name, and that text is the real map key, so a map built
// elsewhere from the literal spelling matches too. Static initialisation order between source
// files is undefined, so no RichText may be constructed before these strings are: its constructor
// reads them.
const std::string RichText::KEY_VERTICAL_SPACE("KEY_VERTICAL_SPACE");
const std::string RichText::KEY_WRAP_MODE("KEY_WRAP_MODE");
const std::string RichText::KEY_FONT_COLOR_STRING("KEY_FONT_COLOR_STRING");
const std::string RichText::KEY_FONT_SIZE("KEY_FONT_SIZE");
// The small and big font keys, KEY_URL and the KEY_TEXT_ keys are not in kSettingTypes, so
// setDefaults passes over them.
const std::string RichText::KEY_FONT_SMALL("KEY_FONT_SMALL");
const std::string RichText::KEY_FONT_BIG("KEY_FONT_BIG");
const std::string RichText::KEY_FONT_FACE("KEY_FONT_FACE");
const std::string RichText::KEY_TEXT_BOLD("KEY_TEXT_BOLD");
const std::string RichText::KEY_TEXT_ITALIC("KEY_TEXT_ITALIC");
const std::string RichText::KEY_TEXT_LINE("KEY_TEXT_LINE");
// The VALUE_ constants are values, not keys: the anchor line and style settings hold one of them,
// and the isAnchorText getters compare against it.
const std::string RichText::VALUE_TEXT_LINE_NONE("VALUE_TEXT_LINE_NONE");
const std::string RichText::VALUE_TEXT_LINE_DEL("VALUE_TEXT_LINE_DEL");
const std::string RichText::VALUE_TEXT_LINE_UNDER("VALUE_TEXT_LINE_UNDER");
const std::string RichText::KEY_TEXT_STYLE("KEY_TEXT_STYLE");
const std::string RichText::VALUE_TEXT_STYLE_NONE("VALUE_TEXT_STYLE_NONE");
const std::string RichText::VALUE_TEXT_STYLE_OUTLINE("VALUE_TEXT_STYLE_OUTLINE");
const std::string RichText::VALUE_TEXT_STYLE_SHADOW("VALUE_TEXT_STYLE_SHADOW");
const std::string RichText::VALUE_TEXT_STYLE_GLOW("VALUE_TEXT_STYLE_GLOW");
const std::string RichText::KEY_TEXT_OUTLINE_COLOR("KEY_TEXT_OUTLINE_COLOR");
const std::string RichText::KEY_TEXT_OUTLINE_SIZE("KEY_TEXT_OUTLINE_SIZE");
const std::string RichText::KEY_TEXT_SHADOW_COLOR("KEY_TEXT_SHADOW_COLOR");
const std::string RichText::KEY_TEXT_SHADOW_OFFSET_WIDTH("KEY_TEXT_SHADOW_OFFSET_WIDTH");
const std::string RichText::KEY_TEXT_SHADOW_OFFSET_HEIGHT("KEY_TEXT_SHADOW_OFFSET_HEIGHT");
const std::string RichText::KEY_TEXT_SHADOW_BLUR_RADIUS("KEY_TEXT_SHADOW_BLUR_RADIUS");
const std::string RichText::KEY_TEXT_GLOW_COLOR("KEY_TEXT_GLOW_COLOR");
const std::string RichText::KEY_URL("KEY_URL");
// Every KEY_ANCHOR_ key is also listed in kSettingTypes; a new one needs a row there before
// setDefaults will copy it.
const std::string RichText::KEY_ANCHOR_FONT_COLOR_STRING("KEY_ANCHOR_FONT_COLOR_STRING");
const std::string RichText::KEY_ANCHOR_TEXT_BOLD("KEY_ANCHOR_TEXT_BOLD");
const std::string RichText::KEY_ANCHOR_TEXT_ITALIC("KEY_ANCHOR_TEXT_ITALIC");
const std::string RichText::KEY_ANCHOR_TEXT_LINE("KEY_ANCHOR_TEXT_LINE");
const std::string RichText::KEY_ANCHOR_TEXT_STYLE("KEY_ANCHOR_TEXT_STYLE");
const std::string RichText::KEY_ANCHOR_TEXT_OUTLINE_COLOR("KEY_ANCHOR_TEXT_OUTLINE_COLOR");
const std::string RichText::KEY_ANCHOR_TEXT_OUTLINE_SIZE("KEY_ANCHOR_TEXT_OUTLINE_SIZE");
const std::string RichText::KEY_ANCHOR_TEXT_SHADOW_COLOR("KEY_ANCHOR_TEXT_SHADOW_COLOR");
const std::string RichText::KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH("KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH");
const std::string RichText::KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT("KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT");
const std::string RichText::KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS("KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS");
const std::string RichText::KEY_ANCHOR_TEXT_GLOW_COLOR("KEY_ANCHOR_TEXT_GLOW_COLOR");

namespace {

// Picks the accessor that converted() reads a caller's value with, and so the type the setting is
// stored as.
enum class SettingType { FLOAT, INTEGER, BOOLEAN, STRING };

// Every key setDefaults copies, with the type its value is stored as.
const std::pair<const std::string*, SettingType> kSettingTypes[] = {
    {&RichText::KEY_VERTICAL_SPACE, SettingType::FLOAT},
    {&RichText::KEY_WRAP_MODE, SettingType::INTEGER},
    {&RichText::KEY_FONT_COLOR_STRING, SettingType::STRING},
    {&RichText::KEY_FONT_SIZE, SettingType::FLOAT},
    {&RichText::KEY_FONT_FACE, SettingType::STRING},
    {&RichText::KEY_ANCHOR_FONT_COLOR_STRING, SettingType::STRING},
    {&RichText::KEY_ANCHOR_TEXT_BOLD, SettingType::BOOLEAN},
    {&RichText::KEY_ANCHOR_TEXT_ITALIC, SettingType::BOOLEAN},
    {&RichText::KEY_ANCHOR_TEXT_LINE, SettingType::STRING},
    {&RichText::KEY_ANCHOR_TEXT_STYLE, SettingType::STRING},
    {&RichText::KEY_ANCHOR_TEXT_OUTLINE_COLOR, SettingType::STRING},
    {&RichText::KEY_ANCHOR_TEXT_OUTLINE_SIZE, SettingType::INTEGER},
    {&RichText::KEY_ANCHOR_TEXT_SHADOW_COLOR, SettingType::STRING},
    {&RichText::KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH, SettingType::FLOAT},
    {&RichText::KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT, SettingType::FLOAT},
    {&RichText::KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS, SettingType::INTEGER},
    {&RichText::KEY_ANCHOR_TEXT_GLOW_COLOR, SettingType::STRING},
};

// Brings a caller's value to the setting's own type, so that a font size given as an integer is
// stored as a float, as setFontSize would store it.
Value converted(const Value& value, SettingType type) {
    switch (type) {
        case SettingType::FLOAT:
            return Value(value.asFloat());
        case SettingType::INTEGER:
            return Value(value.asInt());
        case SettingType::BOOLEAN:
            return Value(value.asBool());
        case SettingType::STRING:
            // Strings leave the switch to share the last return, so every path through the
            // function returns a value.
            break;
    }
    return Value(value.asString());
}

// A hexadecimal digit's value; a character that is none counts as 0.
uint8_t hexDigit(char c) {
    // Letters count on from 10: 'c' is 2 past 'a', which gives 12, and 'C' gives the same.
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    return 0;
}

// Two digits make one byte, the first being the high half: "7f" gives 7 * 16 + 15 = 127. The
// largest result, 255, still fits. The caller must make sure that both positions lie inside the
// string.
uint8_t hexPair(const std::string& s, size_t at) {
    return static_cast<uint8_t>(hexDigit(s[at]) * 16 + hexDigit(s[at + 1]));
}

}  // namespace

// Gives ten of the seventeen settings in kSettingTypes a value. The seven outline, shadow and glow
// parameters stay absent until they are set, which is why their getters carry fallbacks of their
// own.
RichText::RichText() {
    _defaults[KEY_VERTICAL_SPACE] = Value(0.0f);
    // Must stay in the map for the widget's whole life: getWrapMode reads it with at(), which
    // throws for a missing key.
    _defaults[KEY_WRAP_MODE] = Value(static_cast<int>(WRAP_PER_WORD));
    _defaults[KEY_FONT_COLOR_STRING] = Value("#ffffff");
    _defaults[KEY_FONT_SIZE] = Value(12.0f);
    _defaults[KEY_FONT_FACE] = Value("Verdana");
    _defaults[KEY_ANCHOR_FONT_COLOR_STRING] = Value("#0000FF");
    _defaults[KEY_ANCHOR_TEXT_BOLD] = Value(false);
    _defaults[KEY_ANCHOR_TEXT_ITALIC] = Value(false);
    _defaults[KEY_ANCHOR_TEXT_LINE] = Value(VALUE_TEXT_LINE_NONE);
    _defaults[KEY_ANCHOR_TEXT_STYLE] = Value(VALUE_TEXT_STYLE_NONE);
}

// Protected in the header, so outside code can neither put a RichText on the stack nor delete one
// directly.
RichText::~RichText() = default;

// A failed allocation gives null instead of throwing, and the && then keeps init from being called
// on it.
RichText* RichText::create() {
    auto* widget = new (std::nothrow) RichText();
    return autoreleasedOrNull(widget, widget && widget->init());
}

RichText* RichText::createWithXML(const std::string& xml, const ValueMap& defaults,
                                  const OpenUrlHandler& handleOpenUrl) {
    auto* widget = new (std::nothrow) RichText();
    // initWithXML is called in place of init, not after it.
    return autoreleasedOrNull(widget, widget && widget->initWithXML(xml, defaults, handleOpenUrl));
}

bool RichText::init() { return Widget::init(); }

std::string RichText::getDescription() const { return "RichText"; }

void RichText::ignoreContentAdaptWithSize(bool ignore) {
    // Setting the state it already has costs no new layout.
    if (_ignoreSize == ignore) return;
    // Marked before the base class is called, so a layout asked for during that call would not be
    // skipped as up to date.
    _formatTextDirty = true;
    Widget::ignoreContentAdaptWithSize(ignore);
}

// Needs no check of its own, because formatText does its work only when the content is marked as
// changed.
void RichText::adaptRenderers() { formatText(); }

// --- the element list ------------------------------------------------------------------

void RichText::pushBackElement(RichElement* element) {
    if (!element) return;
    _richElements.pushBack(element);
    _formatTextDirty = true;
}

void RichText::insertElement(RichElement* element, int index) {
    // An index equal to the count is allowed and appends: with three elements, 3 adds at the end
    // and 4 is ignored.
    if (!element || index < 0 || static_cast<size_t>(index) > _richElements.size()) return;
    _richElements.insert(static_cast<size_t>(index), element);
    _formatTextDirty = true;
}

void RichText::removeElement(int index) {
    // Stricter than insertElement, since the index must name an existing element: with three
    // elements, 2 is the last one accepted.
    if (index < 0 || static_cast<size_t>(index) >= _richElements.size()) return;
    _richElements.erase(static_cast<size_t>(index));
    _formatTextDirty = true;
}

void RichText::removeElement(RichElement* element) {
    _richElements.eraseObject(element);
    // Set even when the element was not in the list; that costs one layout and leaves the content
    // as it was.
    _formatTextDirty = true;
}

// --- settings ------------------------------------------------------------------------

std::string RichText::settingString(const std::string& key) const {
    // Uses find because the method is const and operator[] would add the missing key. An absent
    // setting reads as an empty string.
    const auto it = _defaults.find(key);
    return it == _defaults.end() ? std::string() : it->second.asString();
}

void RichText::setWrapMode(WrapMode wrapMode) {
    // An unchanged mode returns early, so setting it repeatedly does not force a layout each time.
    if (static_cast<int>(getWrapMode()) == static_cast<int>(wrapMode)) return;
    _defaults[KEY_WRAP_MODE] = Value(static_cast<int>(wrapMode));
    _formatTextDirty = true;
}

RichText::WrapMode RichText::getWrapMode() const { return static_cast<WrapMode>(_defaults.at(KEY_WRAP_MODE).asInt()); }

void RichText::setVerticalSpace(float space) { _defaults[KEY_VERTICAL_SPACE] = Value(space); }

// The string is stored unchecked. A malformed colour is kept as given and only gets a meaning when
// color3BWithString parses it.
void RichText::setFontColor(const std::string& color) { _defaults[KEY_FONT_COLOR_STRING] = Value(color); }
std::string RichText::getFontColor() { return settingString(KEY_FONT_COLOR_STRING); }
Color3B RichText::getFontColor3B() { return color3BWithString(getFontColor()); }

void RichText::setFontSize(float size) { _defaults[KEY_FONT_SIZE] = Value(size); }
// operator[] would insert an empty value for a missing key; the constructor's entry keeps that
// from happening here and in the bold and italic getters.
float RichText::getFontSize() { return _defaults[KEY_FONT_SIZE].asFloat(); }

void RichText::setFontFace(const std::string& face) { _defaults[KEY_FONT_FACE] = Value(face); }
std::string RichText::getFontFace() { return settingString(KEY_FONT_FACE); }

void RichText::setAnchorFontColor(const std::string& color) { _defaults[KEY_ANCHOR_FONT_COLOR_STRING] = Value(color); }
std::string RichText::getAnchorFontColor() { return settingString(KEY_ANCHOR_FONT_COLOR_STRING); }
Color3B RichText::getAnchorFontColor3B() { return color3BWithString(getAnchorFontColor()); }

void RichText::setAnchorTextBold(bool enable) { _defaults[KEY_ANCHOR_TEXT_BOLD] = Value(enable); }
bool RichText::isAnchorTextBoldEnabled() { return _defaults[KEY_ANCHOR_TEXT_BOLD].asBool(); }

void RichText::setAnchorTextItalic(bool enable) { _defaults[KEY_ANCHOR_TEXT_ITALIC] = Value(enable); }
bool RichText::isAnchorTextItalicEnabled() { return _defaults[KEY_ANCHOR_TEXT_ITALIC].asBool(); }

// Turning it on replaces an underline, as both share one setting. Turning it off clears the
// setting only if strike-through is the current value, so with an underline set,
// setAnchorTextDel(false) changes nothing.
void RichText::setAnchorTextDel(bool enable) {
    if (enable) {
        _defaults[KEY_ANCHOR_TEXT_LINE] = Value(VALUE_TEXT_LINE_DEL);
    } else if (isAnchorTextDelEnabled()) {
        _defaults[KEY_ANCHOR_TEXT_LINE] = Value(VALUE_TEXT_LINE_NONE);
    }
}
bool RichText::isAnchorTextDelEnabled() { return settingString(KEY_ANCHOR_TEXT_LINE) == VALUE_TEXT_LINE_DEL; }

// Mirrors setAnchorTextDel: enabling replaces a strike-through, disabling leaves one alone.
void RichText::setAnchorTextUnderline(bool enable) {
    if (enable) {
        _defaults[KEY_ANCHOR_TEXT_LINE] = Value(VALUE_TEXT_LINE_UNDER);
    } else if (isAnchorTextUnderlineEnabled()) {
        _defaults[KEY_ANCHOR_TEXT_LINE] = Value(VALUE_TEXT_LINE_NONE);
    }
}
bool RichText::isAnchorTextUnderlineEnabled() { return settingString(KEY_ANCHOR_TEXT_LINE) == VALUE_TEXT_LINE_UNDER; }

namespace {
// Turns one anchor effect on, or off when it is the current one.
void switchStyle(ValueMap& defaults, const std::string& style, bool enable) {
    // A reference into the map, so the assignments below change the setting itself.
    Value& current = defaults[RichText::KEY_ANCHOR_TEXT_STYLE];
    if (enable) {
        current = Value(style);
    } else if (current.asString() == style) {
        // Reached only for the effect that is on: with glow set, disabling the shadow leaves the
        // glow in place.
        current = Value(RichText::VALUE_TEXT_STYLE_NONE);
    }
}

// An absent key gives black, while a stored string of an unsupported length gives white, from
// color3BWithString.
Color3B colorSetting(const ValueMap& defaults, const std::string& key) {
    const auto it = defaults.find(key);
    return it == defaults.end() ? Color3B(0, 0, 0) : RichText::color3BWithString(it->second.asString());
}

// T is deduced from the fallback, so the literal's type picks the accessor: -1 reads an integer,
// 2.0f a float. Pass a float literal for a float setting, or its fraction is lost.
template <typename T>
T numberSetting(const ValueMap& defaults, const std::string& key, T absent) {
    const auto it = defaults.find(key);
    if (it == defaults.end()) return absent;
    if constexpr (std::is_same_v<T, int>) {
        return it->second.asInt();
    } else {
        return it->second.asFloat();
    }
}
}  // namespace

// Colour and size are overwritten on every call, so setAnchorTextOutline(false) with no further
// arguments also replaces an earlier colour and size with white and -1.
void RichText::setAnchorTextOutline(bool enable, const Color3B& outlineColor, int outlineSize) {
    switchStyle(_defaults, VALUE_TEXT_STYLE_OUTLINE, enable);
    _defaults[KEY_ANCHOR_TEXT_OUTLINE_COLOR] = Value(stringWithColor3B(outlineColor));
    _defaults[KEY_ANCHOR_TEXT_OUTLINE_SIZE] = Value(outlineSize);
}
bool RichText::isAnchorTextOutlineEnabled() { return settingString(KEY_ANCHOR_TEXT_STYLE) == VALUE_TEXT_STYLE_OUTLINE; }
Color3B RichText::getAnchorTextOutlineColor3B() { return colorSetting(_defaults, KEY_ANCHOR_TEXT_OUTLINE_COLOR); }
// The fallback equals the setter's default argument, as do those of the shadow offset and blur
// radius.
int RichText::getAnchorTextOutlineSize() { return numberSetting(_defaults, KEY_ANCHOR_TEXT_OUTLINE_SIZE, -1); }

void RichText::setAnchorTextShadow(bool enable, const Color3B& shadowColor, const Size& offset, int blurRadius) {
    switchStyle(_defaults, VALUE_TEXT_STYLE_SHADOW, enable);
    _defaults[KEY_ANCHOR_TEXT_SHADOW_COLOR] = Value(stringWithColor3B(shadowColor));
    // The offset is split over two float settings, which getAnchorTextShadowOffset joins again,
    // each half with its own fallback.
    _defaults[KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH] = Value(offset.width);
    _defaults[KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT] = Value(offset.height);
    _defaults[KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS] = Value(blurRadius);
}
bool RichText::isAnchorTextShadowEnabled() { return settingString(KEY_ANCHOR_TEXT_STYLE) == VALUE_TEXT_STYLE_SHADOW; }
Color3B RichText::getAnchorTextShadowColor3B() { return colorSetting(_defaults, KEY_ANCHOR_TEXT_SHADOW_COLOR); }
Size RichText::getAnchorTextShadowOffset() {
    return Size(numberSetting(_defaults, KEY_ANCHOR_TEXT_SHADOW_OFFSET_WIDTH, 2.0f),
                numberSetting(_defaults, KEY_ANCHOR_TEXT_SHADOW_OFFSET_HEIGHT, -2.0f));
}
int RichText::getAnchorTextShadowBlurRadius() {
    return numberSetting(_defaults, KEY_ANCHOR_TEXT_SHADOW_BLUR_RADIUS, 0);
}

void RichText::setAnchorTextGlow(bool enable, const Color3B& glowColor) {
    switchStyle(_defaults, VALUE_TEXT_STYLE_GLOW, enable);
    _defaults[KEY_ANCHOR_TEXT_GLOW_COLOR] = Value(stringWithColor3B(glowColor));
}
bool RichText::isAnchorTextGlowEnabled() { return settingString(KEY_ANCHOR_TEXT_STYLE) == VALUE_TEXT_STYLE_GLOW; }
Color3B RichText::getAnchorTextGlowColor3B() { return colorSetting(_defaults, KEY_ANCHOR_TEXT_GLOW_COLOR); }

void RichText::setDefaults(const ValueMap& defaults) {
    // Walks the table and not the caller's map, so an unknown key is never looked at, and a
    // setting the caller leaves out keeps its current value.
    for (const auto& [key, type] : kSettingTypes) {
        const auto it = defaults.find(*key);
        if (it != defaults.end()) _defaults[*key] = converted(it->second, type);
    }
}

ValueMap RichText::getDefaults() const { return _defaults; }

// --- colour strings ------------------------------------------------------------------

Color3B RichText::color3BWithString(const std::string& color) {
    // The first character is skipped whatever it is ("#" by convention).
    switch (color.size()) {
        // Short form: multiplying by 17 repeats the digit, so "#f80" gives 15 * 17 = 255, 8 * 17 =
        // 136 and 0, the same as "#ff8800".
        case 4:
            return Color3B(static_cast<uint8_t>(hexDigit(color[1]) * 17), static_cast<uint8_t>(hexDigit(color[2]) * 17),
                           static_cast<uint8_t>(hexDigit(color[3]) * 17));
        case 7:
        case 9:  // the alpha pair is read and dropped
            // The pairs start at 1, 3 and 5, just after the skipped character; both accepted
            // lengths reach past index 6, so every read is in range.
            return Color3B(hexPair(color, 1), hexPair(color, 3), hexPair(color, 5));
        // Only the length leads here. Text of an accepted length is parsed even if it is no
        // colour: "blue" has four characters, and its l, u and e give 0, 0 and 14 * 17 = 238.
        default:
            return Color3B::WHITE;
    }
}

std::string RichText::stringWithColor3B(const Color3B& color3b) {
    // Two padded digits per channel keep the length at 7, so color3BWithString reads the same
    // colour back: 255, 136, 0 becomes "#ff8800".
    return StringUtils::format("#%02x%02x%02x", color3b.r, color3b.g, color3b.b);
}

std::string RichText::stringWithColor4B(const Color4B& color4b) {
    // Gives nine characters, a length color3BWithString accepts, though the alpha does not survive
    // the way back.
    return StringUtils::format("#%02x%02x%02x%02x", color4b.r, color4b.g, color4b.b, color4b.a);
}

// --- links ---------------------------------------------------------------------------

void RichText::openUrl(const std::string& url) {
    if (_handleOpenUrl) {
        // A copy: the handler may destroy this widget, and the stored function with it.
        const OpenUrlHandler handler = _handleOpenUrl;
        handler(url);
        // Leaves at once without touching a member, since the widget may be gone after the handler
        // has run.
        return;
    }
    // The application's opener (http, https and mailto only); the same opener
    // when no application object exists (tools, tests).
    if (Application* application = Application::getInstance()) {
        application->openURL(url);
    } else {
        openURLWithDesktop(url);
    }
}

}  // namespace stage2d::ui

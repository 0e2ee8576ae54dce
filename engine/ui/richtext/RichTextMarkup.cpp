// Rich text from markup: the text is wrapped in a "font" tag made from the
// widget's settings and read by the engine's SAX front end. A stack of style
// records follows the open style tags; every run of character data (white
// space alone too) becomes a text element in the style the stack resolves, and element tags ("img", "br")
// add their elements. What a tag means is looked up in a process-wide table
// that callers can extend.

#include "foundation/base/Log.h"
#include "platform/SAXParser.h"
#include "platform/XmlSaxParser.h"
#include "ui/richtext/RichText.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace stage2d::ui {

namespace {

// The markup reader descends once per open element, so hostile markup nested
// tens of thousands deep would overflow the stack. Real styling nests a
// handful of tags; 256 (the wrapper tag included) is far beyond any of it and
// in line with the engine's other readers of nested documents.
constexpr int kMaxMarkupNesting = 256;

// What a tag does: the handler turns its attributes into a style and an optional element, and
// isFontElement tells endElement whether the closing tag takes a style record off the stack.
struct TagEntry {
    bool isFontElement = false;
    RichText::VisitTagHandler handler;
};

// Built on first use, so a caller that registers a tag during static initialisation still finds a
// constructed map. It starts empty and is one table for the whole process: a change made for one
// widget is seen by the parses of others.
std::map<std::string, TagEntry>& tagTable() {
    static std::map<std::string, TagEntry> s_tagTable;
    return s_tagTable;
}

// One open style tag.
struct StyleRecord {
    // One record holds one line style, so underline and strikethrough show together only when two
    // open records each carry one of them, as with a u tag around a del tag.
    enum class Line : int32_t { NONE = 0, UNDER = 1, DEL = 2 };
    enum class Effect : int32_t { NONE = 0, OUTLINE = 1, SHADOW = 2, GLOW = 3 };

    // Empty means that this tag sets no face; the look-up then goes on to the enclosing record.
    // The url below follows the same rule.
    std::string face;
    std::string url;
    // -1 marks a size this tag does not set. fontSize() compares with exactly that value, which is
    // assigned and not computed, so the float comparison is exact.
    float fontSize = -1.0f;
    Color3B color{0, 0, 0};
    // Black is a colour a tag may ask for, so the colour itself cannot mean "unset"; this flag
    // tells the two apart.
    bool hasColor = false;
    bool bold = false;
    bool italics = false;
    Line line = Line::NONE;
    // Says which of the groups of fields below counts. The look-up goes by this value, so colours
    // left in a group that is not selected have no influence.
    Effect effect = Effect::NONE;
    Color3B outlineColor{0, 0, 0};
    int outlineSize = -1;
    Color3B shadowColor{0, 0, 0};
    Size shadowOffset;
    int shadowBlurRadius = 0;
    Color3B glowColor{0, 0, 0};
};

// Text fit for an attribute value between double quotes.
std::string escapedAttribute(const std::string& value) {
    // One pass over the input, with the output kept apart: the ampersands that the entities bring
    // in are not escaped a second time. A face named A&B goes in as A, the amp entity and B, and
    // the reader decodes it back to A&B.
    std::string escaped;
    escaped.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Where the markup construct that opens at `start` (a '<') ends: past its
// closing '>' (a tag, whose quoted attribute values may hold one), "-->",
// "]]>" or "?>"; npos when it does not end (the parser reports that).
size_t constructEnd(const std::string& markup, size_t start) {
    // Passes npos through unchanged: adding the length of the closing text to it would wrap round
    // to a small index, and the caller would take that for a valid end.
    const auto past = [&](const char* closing) {
        const size_t found = markup.find(closing, start + 1);
        return found == std::string::npos ? found : found + std::char_traits<char>::length(closing);
    };
    // These three come before the general scan because their content may hold a closing bracket or
    // a lone quote, which that scan would misread. compare() clips its range at the end of the
    // string, so a short tail simply does not match.
    if (markup.compare(start, 4, "<!--") == 0) return past("-->");
    if (markup.compare(start, 9, "<![CDATA[") == 0) return past("]]>");
    if (markup.compare(start, 2, "<?") == 0) return past("?>");
    // Holds the quote character that is open, or zero outside a value. In an a tag whose href is
    // "x>y", the bracket at index 10 lies between the quotes at 8 and 12 and is passed over; the
    // one at 13 ends the tag, so the result is 14.
    char quote = '\0';
    for (size_t i = start + 1; i < markup.size(); ++i) {
        const char c = markup[i];
        if (quote != '\0') {
            // A quote is closed by its own kind alone, so an apostrophe within a double-quoted
            // value does not end it.
            if (c == quote) quote = '\0';
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    return std::string::npos;
}

bool isXmlWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The in-place reader reports no run of white space alone between two tags
// ("How many</font> <b>legs" would read "How manylegs"). Such runs of the
// markup's character data are written as character references, which the
// reader decodes into a text run like any other.
std::string withWhiteSpaceRunsKept(const std::string& markup) {
    // The loop alternates between constructs, copied as they are, and the character data between
    // them. Both branches move `at` forward by at least one character, so it ends at the end of
    // the text or at an unclosed construct.
    std::string kept;
    kept.reserve(markup.size());
    size_t at = 0;
    while (at < markup.size()) {
        if (markup[at] == '<') {
            const size_t end = constructEnd(markup, at);
            if (end == std::string::npos) break;
            kept.append(markup, at, end - at);
            at = end;
            continue;
        }
        size_t next = markup.find('<', at);
        if (next == std::string::npos) next = markup.size();
        // The run is judged as a whole: white space beside other characters stays as written, and
        // only a run made of nothing else is rewritten.
        const bool blank = std::all_of(markup.begin() + static_cast<std::ptrdiff_t>(at),
                                       markup.begin() + static_cast<std::ptrdiff_t>(next), isXmlWhiteSpace);
        if (blank) {
            // Written in decimal, one reference for each character: a space followed by a line
            // feed becomes the references 32 and 10.
            for (size_t i = at; i < next; ++i) kept += "&#" + std::to_string(static_cast<int>(markup[i])) + ";";
        } else {
            kept.append(markup, at, next - at);
        }
        at = next;
    }
    kept.append(markup, at, std::string::npos);  // an unclosed construct, left for the reader to refuse
    return kept;
}

void addAttribute(ValueMap& style, const ValueMap& attributes, const std::string& name, const std::string& key) {
    // A missing attribute leaves its key out of the style altogether. recordFrom() then keeps the
    // unset value in the record, and the enclosing tag's setting shows through.
    const auto it = attributes.find(name);
    if (it != attributes.end()) style[key] = Value(it->second.asString());
}

std::pair<ValueMap, RichElement*> styleOnly(const std::string& key, Value value) {
    ValueMap style;
    style[key] = std::move(value);
    return {style, nullptr};
}

// Handlers only describe a tag; they know nothing of the open tags around it. Whatever depends on
// the surroundings, such as the size for "small" or the colour of an image, is worked out by the
// visitor when it receives the result.
void registerBuiltInTags() {
    auto& table = tagTable();
    // The values stay strings here; recordFrom() converts the size to a number and the colour
    // string to a colour.
    table["font"] = {true, [](const ValueMap& attributes) {
                         ValueMap style;
                         addAttribute(style, attributes, "size", RichText::KEY_FONT_SIZE);
                         addAttribute(style, attributes, "color", RichText::KEY_FONT_COLOR_STRING);
                         addAttribute(style, attributes, "face", RichText::KEY_FONT_FACE);
                         return std::pair<ValueMap, RichElement*>(style, nullptr);
                     }};
    table["b"] = {true, [](const ValueMap&) { return styleOnly(RichText::KEY_TEXT_BOLD, Value(true)); }};
    table["i"] = {true, [](const ValueMap&) { return styleOnly(RichText::KEY_TEXT_ITALIC, Value(true)); }};
    table["del"] = {
        true, [](const ValueMap&) { return styleOnly(RichText::KEY_TEXT_LINE, Value(RichText::VALUE_TEXT_LINE_DEL)); }};
    table["u"] = {true, [](const ValueMap&) {
                      return styleOnly(RichText::KEY_TEXT_LINE, Value(RichText::VALUE_TEXT_LINE_UNDER));
                  }};
    // The value is only a marker. The factor is applied in recordFrom(), where the enclosing size
    // is known.
    table["small"] = {true, [](const ValueMap&) { return styleOnly(RichText::KEY_FONT_SMALL, Value(true)); }};
    table["big"] = {true, [](const ValueMap&) { return styleOnly(RichText::KEY_FONT_BIG, Value(true)); }};
    // Not a font element and returned with an empty style, so it puts no record on the stack and
    // its end tag removes none. Without a non-empty src the element stays null and startElement()
    // adds nothing.
    table["img"] = {false, [](const ValueMap& attributes) {
                        RichElementImage* image = nullptr;
                        const auto src = attributes.find("src");
                        if (src != attributes.end() && !src->second.asString().empty()) {
                            image = RichElementImage::create(0, Color3B::WHITE, 255, src->second.asString());
                            const auto height = attributes.find("height");
                            // A negative height is not applied, and neither is a negative width
                            // below. The two are independent: giving one leaves the other side as
                            // the element was created.
                            if (height != attributes.end() && height->second.asInt() >= 0) {
                                image->setHeight(height->second.asInt());
                            }
                            const auto width = attributes.find("width");
                            if (width != attributes.end() && width->second.asInt() >= 0) {
                                image->setWidth(width->second.asInt());
                            }
                        }
                        return std::pair<ValueMap, RichElement*>(ValueMap(), image);
                    }};
    // Only the address is passed on. Its presence in the style makes recordFrom() apply the
    // widget's anchor settings; without an href the tag pushes a plain record that changes
    // nothing.
    table["a"] = {true, [](const ValueMap& attributes) {
                      ValueMap style;
                      addAttribute(style, attributes, "href", RichText::KEY_URL);
                      return std::pair<ValueMap, RichElement*>(style, nullptr);
                  }};
    table["br"] = {false, [](const ValueMap&) {
                       return std::pair<ValueMap, RichElement*>(ValueMap(),
                                                                RichElementNewLine::create(0, Color3B::WHITE, 255));
                   }};
    table["outline"] = {true, [](const ValueMap& attributes) {
                            ValueMap style;
                            // The style key names the effect and is set whether or not there are
                            // attributes, so a bare outline tag still switches the outline on with
                            // the record's default colour and size.
                            style[RichText::KEY_TEXT_STYLE] = Value(RichText::VALUE_TEXT_STYLE_OUTLINE);
                            addAttribute(style, attributes, "color", RichText::KEY_TEXT_OUTLINE_COLOR);
                            addAttribute(style, attributes, "size", RichText::KEY_TEXT_OUTLINE_SIZE);
                            return std::pair<ValueMap, RichElement*>(style, nullptr);
                        }};
    table["shadow"] = {true, [](const ValueMap& attributes) {
                           ValueMap style;
                           style[RichText::KEY_TEXT_STYLE] = Value(RichText::VALUE_TEXT_STYLE_SHADOW);
                           addAttribute(style, attributes, "color", RichText::KEY_TEXT_SHADOW_COLOR);
                           addAttribute(style, attributes, "offsetWidth", RichText::KEY_TEXT_SHADOW_OFFSET_WIDTH);
                           addAttribute(style, attributes, "offsetHeight", RichText::KEY_TEXT_SHADOW_OFFSET_HEIGHT);
                           addAttribute(style, attributes, "blurRadius", RichText::KEY_TEXT_SHADOW_BLUR_RADIUS);
                           return std::pair<ValueMap, RichElement*>(style, nullptr);
                       }};
    table["glow"] = {true, [](const ValueMap& attributes) {
                         ValueMap style;
                         style[RichText::KEY_TEXT_STYLE] = Value(RichText::VALUE_TEXT_STYLE_GLOW);
                         addAttribute(style, attributes, "color", RichText::KEY_TEXT_GLOW_COLOR);
                         return std::pair<ValueMap, RichElement*>(style, nullptr);
                     }};
}

// The SAX delegator that fills one widget during one parse.
class MyXMLVisitor : public SAXDelegator {
public:
    // Writes the built-in entries into the shared table for each new visitor, which replaces
    // whatever stood there under those names; entries under other names are kept.
    explicit MyXMLVisitor(RichText* richText) : _richText(richText) { registerBuiltInTags(); }

    void startElement(void*, const char* name, const char** atts) override {
        // Counted for every element, known or not, before the reader descends
        // into it; the parse error stops the reader and fails the parse.
        if (++_depth > kMaxMarkupNesting) {
            log("RichText: markup nested deeper than %d elements is refused", kMaxMarkupNesting);
            throw rapidxml::parse_error("markup nested too deeply", nullptr);
        }
        // A copy: a handler may change the table while it runs.
        const auto found = tagTable().find(name);
        if (found == tagTable().end() || !found->second.handler) return;
        const TagEntry entry = found->second;
        ValueMap attributes;
        // The list alternates names and values and ends with a null name, hence the step of two.
        // If a name comes twice, the later value replaces the earlier.
        for (const char** attribute = atts; attribute && attribute[0]; attribute += 2) {
            if (attribute[1]) attributes[attribute[0]] = Value(attribute[1]);
        }
        auto [style, element] = entry.handler(attributes);
        // The record is computed before it is pushed, so a relative size is taken from the
        // enclosing tag and not from itself. A font element pushes one even when its style is
        // empty, because its end tag will pop one.
        if (entry.isFontElement || !style.empty()) _styles.push_back(recordFrom(style));
        if (!element) return;
        // Runs after the push, so an element whose handler also returned a style gets that style.
        // An image inside a link takes the link's address here, which is how it becomes clickable.
        if (element->equalType(RichElement::Type::IMAGE)) {
            auto* image = static_cast<RichElementImage*>(element);
            image->setColor(color());
            image->setUrl(url());
        } else if (element->equalType(RichElement::Type::NEWLINE)) {
            element->setColor(color());
        }
        _richText->pushBackElement(element);
    }

    void endElement(void*, const char* name) override {
        // Balances the count in startElement() before the table is consulted, since unknown
        // elements were counted too.
        --_depth;
        const auto found = tagTable().find(name);
        if (found == tagTable().end() || !found->second.isFontElement) return;
        // The innermost record is the last one, so the end tag restores the style that was in
        // force before its start tag.
        if (!_styles.empty()) _styles.pop_back();
    }

    void textHandler(void*, const char* s, int len) override {
        // Copied by length: the text is a stretch of the parse buffer, and the element must not
        // depend on that buffer after the parse.
        const std::string text(s, static_cast<size_t>(len));
        uint32_t flags = 0;
        // Bold, italics and the two line styles add up over all open records; an inner tag can add
        // one but has no means to switch it off.
        if (any(&StyleRecord::italics)) flags |= RichElementText::ITALICS_FLAG;
        if (any(&StyleRecord::bold)) flags |= RichElementText::BOLD_FLAG;
        if (anyLine(StyleRecord::Line::UNDER)) flags |= RichElementText::UNDERLINE_FLAG;
        if (anyLine(StyleRecord::Line::DEL)) flags |= RichElementText::STRIKETHROUGH_FLAG;
        const std::string link = url();
        if (!link.empty()) flags |= RichElementText::URL_FLAG;
        Color3B outlineColor = Color3B::WHITE;
        int outlineSize = -1;
        // Each effect is looked up separately, so a glow tag inside an outline tag gives text with
        // both. Of two nested outlines the inner one supplies both colour and size; the values are
        // not mixed between records.
        if (const StyleRecord* outline = firstWithEffect(StyleRecord::Effect::OUTLINE)) {
            flags |= RichElementText::OUTLINE_FLAG;
            outlineColor = outline->outlineColor;
            outlineSize = outline->outlineSize;
        }
        // These values are passed to the element when no shadow is open; the shadow flag then
        // stays clear and the layout does not read them.
        Color3B shadowColor = Color3B::BLACK;
        Size shadowOffset(2.0f, -2.0f);
        int shadowBlurRadius = 0;
        if (const StyleRecord* shadow = firstWithEffect(StyleRecord::Effect::SHADOW)) {
            flags |= RichElementText::SHADOW_FLAG;
            shadowColor = shadow->shadowColor;
            shadowOffset = shadow->shadowOffset;
            shadowBlurRadius = shadow->shadowBlurRadius;
        }
        Color3B glowColor = Color3B::WHITE;
        if (const StyleRecord* glow = firstWithEffect(StyleRecord::Effect::GLOW)) {
            flags |= RichElementText::GLOW_FLAG;
            glowColor = glow->glowColor;
        }
        _richText->pushBackElement(RichElementText::create(0, color(), 255, text, face(), fontSize(), flags, link,
                                                           outlineColor, outlineSize, shadowColor, shadowOffset,
                                                           shadowBlurRadius, glowColor));
    }

private:
    StyleRecord recordFrom(const ValueMap& style) {
        StyleRecord record;
        const auto has = [&](const std::string& key) { return style.find(key) != style.end(); };
        // Value look-up for a key already confirmed by has(): at() throws on a missing key, so the
        // two go in pairs.
        const auto get = [&](const std::string& key) -> const Value& { return style.at(key); };
        if (has(RichText::KEY_FONT_SIZE)) record.fontSize = get(RichText::KEY_FONT_SIZE).asFloat();
        // fontSize() still sees the enclosing records only, so the factors multiply when nested:
        // in size 20 a small tag gives 16 and a second one inside it 12.8, while a big tag in the
        // first leads back to 20. A handler that sets both a size and one of these markers gets
        // the relative size, as the later assignment wins.
        if (has(RichText::KEY_FONT_SMALL)) record.fontSize = fontSize() * 0.8f;
        if (has(RichText::KEY_FONT_BIG)) record.fontSize = fontSize() * 1.25f;
        if (has(RichText::KEY_FONT_COLOR_STRING)) {
            record.color = RichText::color3BWithString(get(RichText::KEY_FONT_COLOR_STRING).asString());
            record.hasColor = true;
        }
        if (has(RichText::KEY_FONT_FACE)) record.face = get(RichText::KEY_FONT_FACE).asString();
        if (has(RichText::KEY_TEXT_BOLD)) record.bold = true;
        if (has(RichText::KEY_TEXT_ITALIC)) record.italics = true;
        if (has(RichText::KEY_TEXT_LINE)) {
            const std::string line = get(RichText::KEY_TEXT_LINE).asString();
            // Any other value leaves the record without a line style.
            if (line == RichText::VALUE_TEXT_LINE_DEL) record.line = StyleRecord::Line::DEL;
            if (line == RichText::VALUE_TEXT_LINE_UNDER) record.line = StyleRecord::Line::UNDER;
        }
        // The order matters: the anchor settings come after the style's own colour and replace it,
        // and an explicit text style comes last, so its effect replaces the one chosen for the
        // anchor.
        if (has(RichText::KEY_URL)) anchorStyle(record, get(RichText::KEY_URL).asString());
        if (has(RichText::KEY_TEXT_STYLE)) effectStyle(record, style, get(RichText::KEY_TEXT_STYLE).asString());
        return record;
    }

    // A link takes the widget's anchor settings.
    void anchorStyle(StyleRecord& record, const std::string& url) {
        record.url = url;
        // Set on the link's own record, so a font tag inside the link can still give part of its
        // text another colour.
        record.color = _richText->getAnchorFontColor3B();
        record.hasColor = true;
        if (_richText->isAnchorTextBoldEnabled()) record.bold = true;
        if (_richText->isAnchorTextItalicEnabled()) record.italics = true;
        // The record has room for one line style, so with both settings on the strikethrough,
        // tested last, is the one used.
        if (_richText->isAnchorTextUnderlineEnabled()) record.line = StyleRecord::Line::UNDER;
        if (_richText->isAnchorTextDelEnabled()) record.line = StyleRecord::Line::DEL;
        // The three effects share one field and the last enabled one wins: with outline and glow
        // both on, the link's record selects the glow. Effects from enclosing tags are still found
        // separately.
        if (_richText->isAnchorTextOutlineEnabled()) {
            record.effect = StyleRecord::Effect::OUTLINE;
            record.outlineColor = _richText->getAnchorTextOutlineColor3B();
            record.outlineSize = _richText->getAnchorTextOutlineSize();
        }
        if (_richText->isAnchorTextShadowEnabled()) {
            record.effect = StyleRecord::Effect::SHADOW;
            record.shadowColor = _richText->getAnchorTextShadowColor3B();
            record.shadowOffset = _richText->getAnchorTextShadowOffset();
            record.shadowBlurRadius = _richText->getAnchorTextShadowBlurRadius();
        }
        if (_richText->isAnchorTextGlowEnabled()) {
            record.effect = StyleRecord::Effect::GLOW;
            record.glowColor = _richText->getAnchorTextGlowColor3B();
        }
    }

    static void effectStyle(StyleRecord& record, const ValueMap& style, const std::string& effect) {
        // Returns null for an absent attribute, so the branches below can leave the record's
        // default in place. The pointer refers into `style` and is used at once.
        const auto find = [&](const std::string& key) -> const Value* {
            const auto it = style.find(key);
            return it == style.end() ? nullptr : &it->second;
        };
        if (effect == RichText::VALUE_TEXT_STYLE_OUTLINE) {
            record.effect = StyleRecord::Effect::OUTLINE;
            if (const Value* color = find(RichText::KEY_TEXT_OUTLINE_COLOR)) {
                record.outlineColor = RichText::color3BWithString(color->asString());
            }
            if (const Value* size = find(RichText::KEY_TEXT_OUTLINE_SIZE)) record.outlineSize = size->asInt();
        } else if (effect == RichText::VALUE_TEXT_STYLE_SHADOW) {
            record.effect = StyleRecord::Effect::SHADOW;
            if (const Value* color = find(RichText::KEY_TEXT_SHADOW_COLOR)) {
                record.shadowColor = RichText::color3BWithString(color->asString());
            }
            // The offset is taken only when both parts are given; one part alone leaves the
            // record's default offset.
            const Value* width = find(RichText::KEY_TEXT_SHADOW_OFFSET_WIDTH);
            const Value* height = find(RichText::KEY_TEXT_SHADOW_OFFSET_HEIGHT);
            if (width && height) record.shadowOffset = Size(width->asFloat(), height->asFloat());
            if (const Value* blur = find(RichText::KEY_TEXT_SHADOW_BLUR_RADIUS)) {
                record.shadowBlurRadius = blur->asInt();
            }
        } else if (effect == RichText::VALUE_TEXT_STYLE_GLOW) {
            record.effect = StyleRecord::Effect::GLOW;
            if (const Value* color = find(RichText::KEY_TEXT_GLOW_COLOR)) {
                record.glowColor = RichText::color3BWithString(color->asString());
            }
        }
    }

    // --- look-ups from the innermost record outward -------------------------------
    Color3B color() const {
        // The newest record is at the back, so the walk goes in reverse and the nearest tag that
        // sets a colour wins. In a b tag inside a red font tag, the b record has no colour and the
        // text stays red.
        for (auto it = _styles.rbegin(); it != _styles.rend(); ++it) {
            if (it->hasColor) return it->color;
        }
        return Color3B::WHITE;
    }
    float fontSize() const {
        for (auto it = _styles.rbegin(); it != _styles.rend(); ++it) {
            if (it->fontSize != -1.0f) return it->fontSize;
        }
        // Reached when no open record sets a size. The wrapper tag made in initWithXML() carries
        // the widget's size, so it normally answers first.
        return 12.0f;
    }
    std::string face() const {
        for (auto it = _styles.rbegin(); it != _styles.rend(); ++it) {
            if (!it->face.empty()) return it->face;
        }
        // Used when no open record names a face, which includes a wrapper whose face attribute is
        // empty.
        return "fonts/Marker Felt.ttf";
    }
    std::string url() const {
        for (auto it = _styles.rbegin(); it != _styles.rend(); ++it) {
            // An empty address counts as none, so a link tag with an empty href inside another
            // link leaves the outer address in force.
            if (!it->url.empty()) return it->url;
        }
        return std::string();
    }
    // Takes the member to test as a pointer, so bold and italics share one loop. The direction
    // does not matter here, as one record with the field set is enough.
    bool any(bool StyleRecord::*field) const {
        for (const StyleRecord& record : _styles) {
            if (record.*field) return true;
        }
        return false;
    }
    bool anyLine(StyleRecord::Line line) const {
        for (const StyleRecord& record : _styles) {
            if (record.line == line) return true;
        }
        return false;
    }
    // The pointer goes into the vector and holds only until the next push or pop; textHandler()
    // copies what it needs before returning to the reader.
    const StyleRecord* firstWithEffect(StyleRecord::Effect effect) const {
        for (auto it = _styles.rbegin(); it != _styles.rend(); ++it) {
            if (it->effect == effect) return &*it;
        }
        return nullptr;
    }

    // The open style tags from outermost to innermost; the first is the wrapper's record.
    std::vector<StyleRecord> _styles;
    // Not retained: the visitor is a local of the widget's own initWithXML() and is gone when that
    // call returns.
    RichText* _richText;
    int _depth = 0;  // elements open in the document
};

}  // namespace

void RichText::setTagHandler(const std::string& tag, bool isFontElement, const VisitTagHandler& handler) {
    // Replaces any entry of that name and takes effect from the next tag read, for all widgets.
    // Pass true for a tag that styles the text inside it, so that its end tag removes the record
    // its start tag pushed.
    tagTable()[tag] = {isFontElement, handler};
}

// Removing an unknown name does nothing. Once a tag has no entry its start and end are skipped,
// but the text inside it still becomes elements in the surrounding style.
void RichText::removeTagHandler(const std::string& tag) { tagTable().erase(tag); }

bool RichText::initWithXML(const std::string& xml, const ValueMap& defaults, const OpenUrlHandler& handleOpenUrl) {
    if (!Widget::init()) return false;
    // Must precede the building of the document, which reads face, size and colour from the
    // settings, and the parse, which reads the anchor settings.
    setDefaults(defaults);
    setUrlHandler(handleOpenUrl);
    // The settings are escaped: a face holding a quote, an ampersand or an
    // angle bracket must not end the wrapper tag early or break the document.
    std::ostringstream document;
    // The wrapper gives the document its single root, so plain text or several tags side by side
    // are accepted, and it makes the widget's settings the outermost style. The caller's markup is
    // not escaped, since its tags have to work.
    document << "<font face=\"" << escapedAttribute(getFontFace()) << "\" size=\"" << getFontSize() << "\" color=\""
             << escapedAttribute(getFontColor()) << "\">" << withWhiteSpaceRunsKept(xml) << "</font>";
    // A buffer of its own, because the reader works in place and may write into the text; the
    // caller's string is left as it was.
    std::string buffer = document.str();
    // Declared before the parser that is given its address, so it is destroyed after it.
    MyXMLVisitor visitor(this);
    SAXParser parser;
    parser.setDelegator(&visitor);
    // Elements join the widget while the reader runs and nothing here takes them back, so after a
    // false result those read before the error may still be in it.
    return parser.parseIntrusive(buffer.data(), static_cast<ssize_t>(buffer.size()));
}

}  // namespace stage2d::ui

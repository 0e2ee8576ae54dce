/*
 * Shows text with glyphs cut from an image of equal cells, using one retained label made in the
 * constructor. setProperty takes the map and the text together, and setString changes the text
 * alone; both then resize the widget and mark the label for fitting. The fit itself happens in
 * adaptRenderers. The arguments of setProperty are stored so that a clone can be set up by passing
 * them on again.
 */
#include "ui/text/TextAtlas.h"

#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/deprecated/ObjectFactory.h"
#include "text/label/Label.h"
#include "ui/text/LabelFit.h"

#include <new>

namespace stage2d::ui {

namespace {
// Ties the name "TextAtlas" to createInstance during static initialisation.
const ObjectFactory::TInfo g_textAtlasFactoryInfo("TextAtlas", &TextAtlas::createInstance);
}  // namespace

TextAtlas::TextAtlas() { TextAtlas::initRenderer(); }

TextAtlas::~TextAtlas() {
    if (_labelAtlasRenderer) _labelAtlasRenderer->release();
}

TextAtlas* TextAtlas::create() {
    auto* atlas = new (std::nothrow) TextAtlas();
    return autoreleasedOrNull(atlas, atlas && atlas->init());
}

TextAtlas* TextAtlas::create(const std::string& stringValue, const std::string& charMapFile, int itemWidth,
                             int itemHeight, const std::string& startCharMap) {
    TextAtlas* atlas = create();
    // Runs only on an atlas whose init succeeded; otherwise null is returned as it is.
    if (atlas) atlas->setProperty(stringValue, charMapFile, itemWidth, itemHeight, startCharMap);
    return atlas;
}

Ref* TextAtlas::createInstance() { return TextAtlas::create(); }

std::string TextAtlas::getDescription() const { return "TextAtlas"; }

void TextAtlas::initRenderer() {
    if (_labelAtlasRenderer) return;  // made by the constructor already
    _labelAtlasRenderer = Label::create();
    // Held as well as shown: a script may take it out of the atlas
    // (removeAllProtectedChildren) and still call the atlas.
    _labelAtlasRenderer->retain();
    // Anchored at its centre because fitLabelToSize places it at the middle of the widget.
    _labelAtlasRenderer->setAnchorPoint(Vec2(0.5f, 0.5f));
    addProtectedChild(_labelAtlasRenderer, -1, -1);
}

void TextAtlas::setProperty(const std::string& stringValue, const std::string& charMapFile, int itemWidth,
                            int itemHeight, const std::string& startCharMap) {
    _stringValue = stringValue;
    _charMapFileName = charMapFile;
    _itemWidth = itemWidth;
    _itemHeight = itemHeight;
    _startCharMap = startCharMap;
    // The map's first cell is the character whose code is the first byte.
    const int startCode = startCharMap.empty() ? 0 : static_cast<int>(static_cast<signed char>(startCharMap[0]));
    // startCode is the signed value of the first byte: "0" gives 48, so the first cell is the
    // digit zero, and a byte above 127 gives a negative code. The map is set before the string,
    // which is laid out with its cells.
    _labelAtlasRenderer->setCharMap(charMapFile, itemWidth, itemHeight, startCode);
    _labelAtlasRenderer->setString(stringValue);
    updateContentSizeWithTextureSize();
}

void TextAtlas::setString(const std::string& value) {
    // Compares with what the label shows; equal text skips the layout and the resize.
    if (value == _labelAtlasRenderer->getString()) return;
    // Kept in step with the label, because copyClassProperties reads this field.
    _stringValue = value;
    _labelAtlasRenderer->setString(value);
    updateContentSizeWithTextureSize();
}

const std::string& TextAtlas::getString() const { return _labelAtlasRenderer->getString(); }

ssize_t TextAtlas::getStringLength() const { return _labelAtlasRenderer->getStringLength(); }

void TextAtlas::updateContentSizeWithTextureSize() {
    fitContentSizeToTexture(_labelAtlasRenderer->getContentSize());
    _labelAtlasRendererAdaptDirty = true;
}

Node* TextAtlas::getVirtualRenderer() { return _labelAtlasRenderer; }

Size TextAtlas::getVirtualRendererSize() const { return _labelAtlasRenderer->getContentSize(); }

void TextAtlas::onSizeChanged() {
    Widget::onSizeChanged();
    // A new widget size makes the old scale and position stale, so the next adaptRenderers call
    // fits the label again.
    _labelAtlasRendererAdaptDirty = true;
}

void TextAtlas::adaptRenderers() {
    if (!_labelAtlasRendererAdaptDirty) return;
    // When the custom size is ignored the scale is 1; otherwise each axis is stretched, so a 60x20
    // widget over a 30x20 label gets 2 and 1.
    fitLabelToSize(_labelAtlasRenderer, _contentSize, _ignoreSize);
    _labelAtlasRendererAdaptDirty = false;
}

Widget* TextAtlas::createCloneInstance() { return TextAtlas::create(); }

void TextAtlas::copyClassProperties(Widget* widget) {
    // A null model or one of another type leaves this atlas unchanged.
    if (auto* model = dynamic_cast<TextAtlas*>(widget)) {
        setProperty(model->_stringValue, model->_charMapFileName, model->_itemWidth, model->_itemHeight,
                    model->_startCharMap);
    }
}

}  // namespace stage2d::ui

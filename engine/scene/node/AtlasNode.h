#pragma once

#include <sys/types.h>

#include <string>

#include "foundation/base/Protocols.h"
#include "renderer/commands/QuadCommand.h"
#include "scene/node/Node.h"

namespace stage2d {

class Texture2D;
class TextureAtlas;

// A node that draws cells of a grid-cut texture (a sheet of equal tiles)
// through a texture atlas whose quads a subclass fills in updateAtlasValues.
// The quads go to the renderer as one quad command each frame, so they batch
// like sprites. Colours follow the texture's alpha: with premultiplied alpha
// the node's colour is scaled by its opacity and the base colour remembered.
//
// Ownership: the node retains its texture atlas. Main thread only.
class AtlasNode : public Node, public TextureProtocol {
public:
    // Null when the tile file cannot be loaded.
    static AtlasNode* create(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender);

    AtlasNode() = default;

    // Through the director's texture cache; false when the file cannot be loaded.
    bool initWithTileFile(const std::string& tile, int tileWidth, int tileHeight, int itemsToRender);
    // False for a null texture or an atlas that cannot be made.
    bool initWithTexture(Texture2D* texture, int tileWidth, int tileHeight, int itemsToRender);

    // Rewrites the quads from the subclass's content; nothing here.
    virtual void updateAtlasValues() {}

    void setTextureAtlas(TextureAtlas* textureAtlas);
    TextureAtlas* getTextureAtlas() const { return _textureAtlas; }
    void setQuadsToDraw(ssize_t quadsToDraw) { _quadsToDraw = quadsToDraw; }
    ssize_t getQuadsToDraw() const { return _quadsToDraw; }
    // Cells measured in texture pixels instead of points.
    void setIgnoreContentScaleFactor(bool ignore) { _ignoreContentScaleFactor = ignore; }

    Texture2D* getTexture() const override;
    void setTexture(Texture2D* texture) override;
    void setBlendFunc(const BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const BlendFunc& getBlendFunc() const override { return _blendFunc; }

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    void setOpacity(uint8_t opacity) override;
    const Color3B& getColor() const override;
    void setColor(const Color3B& color) override;
    void setOpacityModifyRGB(bool value) override;
    bool isOpacityModifyRGB() const override { return _isOpacityModifyRGB; }

    int getItemsPerRow() const { return _itemsPerRow; }
    int getItemsPerColumn() const { return _itemsPerColumn; }

protected:
    ~AtlasNode() override;

    void calculateMaxItems();
    void updateBlendFunc();
    void updateOpacityModifyRGB();

    int _itemsPerRow = 0;
    int _itemsPerColumn = 0;
    int _itemWidth = 0;
    int _itemHeight = 0;
    Color3B _colorUnmodified{0, 0, 0};
    TextureAtlas* _textureAtlas = nullptr;
    bool _isOpacityModifyRGB = false;
    BlendFunc _blendFunc = BlendFunc::ALPHA_PREMULTIPLIED;
    ssize_t _quadsToDraw = 0;
    bool _ignoreContentScaleFactor = false;
    QuadCommand _quadCommand;
};

}  // namespace stage2d

#pragma once

#include "scene/node/ProtectedNode.h"
#include "scene/sprite/Sprite.h"
#include "ui/scroll/ScrollView.h"

namespace stage2d::ui {

// The row of page dots a page view shows: one dot per page, centred on the
// indicator's position and laid out along the page view's direction (left to
// right, or top to bottom), and one dot of its own colour sitting on the dot
// of the current page. Spacing uses the dots' unscaled size.
class PageViewIndicator : public ProtectedNode {
public:
    static PageViewIndicator* create();

    void setDirection(ScrollView::Direction direction);
    // Makes the dot count equal to the page count (dots go from the front).
    void reset(ssize_t numberOfTotalPages);
    // Moves the current-page dot onto dot `index`; other indices change nothing.
    void indicate(ssize_t index);
    // Kept for older callers: removes every page dot and hides the current one.
    void clear();

    void setSpaceBetweenIndexNodes(float space);
    float getSpaceBetweenIndexNodes() const { return _spaceBetweenIndexNodes; }
    void setSelectedIndexColor(const Color3B& color);
    const Color3B& getSelectedIndexColor() const;
    void setIndexNodesColor(const Color3B& color);
    const Color3B& getIndexNodesColor() const { return _indexNodesColor; }
    void setIndexNodesScale(float scale);
    float getIndexNodesScale() const { return _indexNodesScale; }
    void setIndexNodesTexture(const std::string& texName, Widget::TextureResType texType);
    const Vector<Sprite*>& getIndexNodes() const { return _indexNodes; }
    Sprite* getCurrentIndexNode() const { return _currentIndexNode; }

    bool init() override;

    PageViewIndicator();

protected:
    ~PageViewIndicator() override;

private:
    void increaseNumberOfPages();
    void decreaseNumberOfPages();
    void rearrange();

    ScrollView::Direction _direction = ScrollView::Direction::HORIZONTAL;
    Vector<Sprite*> _indexNodes;
    Sprite* _currentIndexNode = nullptr;  // retained
    float _spaceBetweenIndexNodes = 23;
    float _indexNodesScale = 1;
    Color3B _indexNodesColor = Color3B::WHITE;
    bool _useDefaultTexture = true;
    std::string _indexNodesTextureFile;
    Widget::TextureResType _indexNodesTextureType = Widget::TextureResType::LOCAL;
};

}  // namespace stage2d::ui

#pragma once

#include <string>

#include "scene/node/AtlasNode.h"

namespace stage2d {

class Texture2D;

// The older fixed-width text node: every byte of its string selects one cell of
// a character-map image and becomes one quad of the item width. No line
// breaking, kerning or effects. Main thread only.
class LabelAtlas : public AtlasNode {
public:
    // Not initialised: initWithString must run before a string is set.
    static LabelAtlas* create();
    // Null when the image cannot be loaded.
    static LabelAtlas* create(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                              int startCharMap);
    // From a property list naming the image, item size (pixels) and first
    // character; null when the list or its image cannot be used.
    static LabelAtlas* create(const std::string& text, const std::string& plistFile);

    LabelAtlas() = default;

    bool initWithString(const std::string& text, const std::string& charMapFile, int itemWidth, int itemHeight,
                        int startCharMap);
    bool initWithString(const std::string& text, Texture2D* texture, int itemWidth, int itemHeight, int startCharMap);
    // False when the list or the image it names cannot be loaded.
    bool initWithString(const std::string& text, const std::string& plistFile);

    // Ignored (with a log line) until the label is initialised.
    virtual void setString(const std::string& text);
    virtual const std::string& getString() const { return _string; }

    void updateAtlasValues() override;
    std::string getDescription() const override;

protected:
    void updateColor() override;

    std::string _string;
    int _mapStartChar = 0;
};

}  // namespace stage2d

#pragma once

#include <string>
#include <vector>

#include "effects/tilemaps/TMXObjectGroup.h"
#include "effects/tilemaps/TMXRecords.h"
#include "foundation/base/Ref.h"
#include "foundation/base/Value.h"
#include "foundation/base/Vector.h"
#include "foundation/math/Size.h"
#include "platform/SAXParser.h"

namespace stage2d {

// What a following "property" element belongs to.
enum TMXProperty {
    TMXPropertyNone = 0,
    TMXPropertyMap = 1,
    TMXPropertyLayer = 2,
    TMXPropertyObjectGroup = 3,
    TMXPropertyObject = 4,
    TMXPropertyTile = 5,
};

// How the current layer's "data" is encoded (bits).
enum TMXLayerAttrib {
    TMXLayerAttribNone = 1 << 0,
    TMXLayerAttribBase64 = 1 << 1,
    TMXLayerAttribGzip = 1 << 2,
    TMXLayerAttribZlib = 1 << 3,
    TMXLayerAttribCSV = 1 << 4,
};

// Reads a tile-map document (from a file or a string) in one event-driven
// pass and keeps it as plain records: layers with their cells, tile sets,
// object groups and properties. External tile sets are read in place, with
// this object as delegate. After the parse it is a data holder that the map
// nodes read and scripts may change.
//
// Hardened against bad documents: every layer ends up with exactly
// width x height cells (missing or short data is padded with empty cells,
// surplus dropped); a layer whose cell count does not fit an int is left
// out; the encoding is decided per "data" element; elements that name a
// missing layer, tile set, group or object are ignored; a tile-set file that
// is already being read (one naming itself) is not read again.
//
// Main thread only.
class TMXMapInfo : public Ref, public SAXDelegator {
public:
    static TMXMapInfo* create(const std::string& tmxFile);
    static TMXMapInfo* createWithXML(const std::string& tmxString, const std::string& resourcePath);

    TMXMapInfo();
    ~TMXMapInfo() override;

    bool initWithTMXFile(const std::string& tmxFile);
    bool initWithXML(const std::string& tmxString, const std::string& resourcePath);
    bool parseXMLFile(const std::string& xmlFilename);
    bool parseXMLString(const std::string& xmlString);

    void startElement(void* ctx, const char* name, const char** atts) override;
    void endElement(void* ctx, const char* name) override;
    void textHandler(void* ctx, const char* ch, int len) override;

    int getOrientation() const { return _orientation; }
    void setOrientation(int orientation) { _orientation = orientation; }
    int getStaggerAxis() const { return _staggerAxis; }
    void setStaggerAxis(int axis) { _staggerAxis = axis; }
    int getStaggerIndex() const { return _staggerIndex; }
    void setStaggerIndex(int index) { _staggerIndex = index; }
    int getHexSideLength() const { return _hexSideLength; }
    void setHexSideLength(int length) { _hexSideLength = length; }
    const Size& getMapSize() const { return _mapSize; }
    void setMapSize(const Size& size) { _mapSize = size; }
    const Size& getTileSize() const { return _tileSize; }
    void setTileSize(const Size& size) { _tileSize = size; }
    Vector<TMXLayerInfo*>& getLayers() { return _layers; }
    void setLayers(const Vector<TMXLayerInfo*>& layers) { _layers = layers; }
    Vector<TMXTilesetInfo*>& getTilesets() { return _tilesets; }
    void setTilesets(const Vector<TMXTilesetInfo*>& tilesets) { _tilesets = tilesets; }
    Vector<TMXObjectGroup*>& getObjectGroups() { return _objectGroups; }
    void setObjectGroups(const Vector<TMXObjectGroup*>& groups) { _objectGroups = groups; }
    int getParentElement() const { return _parentElement; }
    void setParentElement(int element) { _parentElement = element; }
    int getParentGID() const { return _parentGID; }
    void setParentGID(int gid) { _parentGID = gid; }
    int getLayerAttribs() const { return _layerAttribs; }
    void setLayerAttribs(int attribs) { _layerAttribs = attribs; }
    bool isStoringCharacters() const { return _storingCharacters; }
    void setStoringCharacters(bool storing) { _storingCharacters = storing; }
    ValueMap& getProperties() { return _properties; }
    void setProperties(const ValueMap& properties) { _properties = properties; }
    const std::string& getTMXFileName() const { return _TMXFileName; }
    void setTMXFileName(const std::string& fileName) { _TMXFileName = fileName; }
    const std::string& getCurrentString() const { return _currentString; }
    void setCurrentString(const std::string& text) { _currentString = text; }
    ValueMapIntKey& getTileProperties() { return _tileProperties; }
    void setTileProperties(const ValueMapIntKey& properties) { _tileProperties = properties; }
    const std::string& getExternalTilesetFileName() const { return _externalTilesetFilename; }

protected:
    void prepareForParse(const std::string& tmxFileName, const std::string& resourcePath);

private:
    bool parseFileAtFullPath(const std::string& fullPath);
    // Reads the tile-set file a "tileset" element names, unless it is one
    // being read already (compared as canonical files, not as spellings), or
    // lies past the depth or count bounds of one map; the first such
    // reference of a map is logged, the rest are left out unsaid.
    void readTilesetFile(const std::string& fullPath);
    void endData();
    // Leaves the current layer out of the map (its cells, its properties and
    // the rest of its elements), with one log line giving the reason.
    void refuseCurrentLayer(const std::string& reason);
    void refuseShortData(size_t count, size_t wanted);
    // Gives the current layer exactly width x height cells, copying the first
    // `count` of `cells` (which it frees) and leaving the rest empty.
    void fitLayerCells(uint32_t* cells, size_t count);
    // The layer that "data", layer "tile" and layer properties go to: the last
    // one, unless it was left out.
    TMXLayerInfo* currentLayer() const;
    ValueMap* lastObject();
    std::string resolveAgainstMap(const std::string& source, bool slashAfterEmptyResourcePath) const;

    int _orientation = TMXOrientationOrtho;
    int _staggerAxis = TMXStaggerAxis_Y;
    int _staggerIndex = TMXStaggerIndex_Even;
    int _hexSideLength = 0;
    Size _mapSize;
    Size _tileSize;
    Vector<TMXLayerInfo*> _layers;
    Vector<TMXTilesetInfo*> _tilesets;
    Vector<TMXObjectGroup*> _objectGroups;
    int _parentElement = TMXPropertyNone;
    int _parentGID = 0;
    int _layerAttribs = 0;
    bool _storingCharacters = false;
    ValueMap _properties;
    int _xmlTileIndex = 0;
    std::string _TMXFileName;
    std::string _resources;
    std::string _currentString;
    ValueMapIntKey _tileProperties;
    int _currentFirstGID = -1;
    bool _recordFirstGID = true;
    std::string _externalTilesetFilename;
    // The last layer element was left out (beyond the cell caps, or its data
    // was cut short).
    bool _layerRefused = false;
    // Cells of the layers kept so far, held against the map's cap.
    int64_t _cellsInLayers = 0;
    // Points of the polygons and polylines kept so far, held against the
    // map's cap; whether a shape was left out for it (said once a map).
    int64_t _pointsInObjects = 0;
    bool _pointsRefused = false;
    // Canonical paths of the files whose parse is running (the map and the
    // external tile sets it is reading right now).
    std::vector<std::string> _filesBeingParsed;
    // Tile-set files read for this map so far, those being read now, and
    // whether a reference was left out (said once a map).
    int _tilesetFilesRead = 0;
    int _tilesetFileDepth = 0;
    bool _tilesetReferenceRefused = false;
};

// The tile set a layer draws from: the last one, in document order, that owns
// a GID of the layer (scanning its cells row by row); null when none does.
TMXTilesetInfo* chooseTilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo);

}  // namespace stage2d

/*
 * Turns TMX XML, from a file or a string, into records of the map: its layers, tile sets, object
 * groups and properties. A SAX parser calls startElement, textHandler and endElement in document
 * order, and _parentElement remembers which element a following "property" or "tile" belongs to.
 * Text inside "data" gathers in _currentString until endData decodes it into the newest layer's
 * cells. An external tile set is parsed by a nested parser feeding the same object, so parse state
 * is shared across files and must be set before the nested parse starts. Running totals of cells,
 * points and tile-set files bound what one map may cost, and what goes beyond them is left out
 * with a log line while parsing goes on.
 */
#include "effects/tilemaps/TMXMapInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>

#include "effects/tilemaps/TileMapLimits.h"
#include "foundation/base/AutoreleasedOrNull.h"
#include "foundation/base/Base64.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/formats/ZipUtils.h"
#include "platform/FileUtils.h"
#include "scene/director/Director.h"

namespace stage2d {

namespace {

// Attribute list to map; a repeated name keeps its first value.
ValueMap attributesToMap(const char** atts) {
    ValueMap attributes;
    if (atts == nullptr) return attributes;
    // The list alternates names and values and ends in null, as in {"width", "10", nullptr}.
    // Testing both entries keeps a name without a value from being read as a pair.
    for (int i = 0; atts[i] != nullptr && atts[i + 1] != nullptr; i += 2) {
        attributes.emplace(atts[i], Value(atts[i + 1]));
    }
    return attributes;
}

// Returns a reference into the map, or to the shared null Value when the name is absent, so
// callers can tell a missing attribute from an empty one with isNull. The reference is good only
// as long as the map is.
const Value& attribute(const ValueMap& attributes, const char* name) {
    const auto found = attributes.find(name);
    return found == attributes.end() ? Value::Null : found->second;
}

// The layer's cell count; 0 for a layer beyond the caps (never kept).
size_t layerCellCount(const TMXLayerInfo* layer) {
    // A negative bound, which marks a layer with too many cells, becomes 0 so that the result can
    // size an allocation.
    return static_cast<size_t>(std::max<int64_t>(boundedLayerCells(layer->_layerSize), 0));
}

// At most `limit` cells: the surplus of a long text is ignored.
std::vector<uint32_t> parseCSVCells(const std::string& text, size_t limit) {
    std::vector<uint32_t> cells;
    size_t rowStart = 0;
    while (rowStart < text.size() && cells.size() < limit) {
        size_t rowEnd = text.find('\n', rowStart);
        if (rowEnd == std::string::npos) rowEnd = text.size();
        // An empty row adds nothing; a row ending in a comma has no empty last token.
        size_t tokenStart = rowStart;
        // With a limit of 4, "1,2,\n3,4" gives 1, 2, 3, 4: after the comma behind the 2,
        // tokenStart equals rowEnd and the row ends. A token without digits reads as 0, so it
        // still takes up a cell.
        while (tokenStart < rowEnd && cells.size() < limit) {
            size_t tokenEnd = text.find(',', tokenStart);
            // The search for a comma can run into a later row, so the token is cut at the end of
            // its own row.
            if (tokenEnd == std::string::npos || tokenEnd > rowEnd) tokenEnd = rowEnd;
            const std::string token = text.substr(tokenStart, tokenEnd - tokenStart);
            cells.push_back(static_cast<uint32_t>(std::strtoul(token.c_str(), nullptr, 10)));
            tokenStart = tokenEnd + 1;
        }
        rowStart = rowEnd + 1;
    }
    return cells;
}

// A point coordinate of a polygon or polyline: the text as a decimal integer
// plus the group's offset truncated, both from the file and of any size, so
// the sum is saturated to an int instead of overflowing.
int pointCoordinate(const std::string& text, float offset) {
    const long long parsed = std::strtoll(text.c_str(), nullptr, 10);
    // "12.7" with an offset of 3.9 gives 12 + 3 = 15, as both parts are truncated before the sum.
    // "2147483647" with an offset of 10 stays at 2147483647.
    return saturateTo<int>(int64_t{saturateTo<int>(parsed)} + truncateToInt32(offset));
}

// One spelling for every way of naming a file ("a.tsx", "./a.tsx",
// "dir/../a.tsx", a link to it), as far as the file system can tell; the
// path's lexical normal form where it cannot.
std::string canonicalFile(const std::string& path) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? std::filesystem::path(path).lexically_normal().string() : canonical.string();
}

}  // namespace

TMXMapInfo* TMXMapInfo::create(const std::string& tmxFile) {
    auto* info = new (std::nothrow) TMXMapInfo();
    return autoreleasedOrNull(info, info && info->initWithTMXFile(tmxFile));
}

TMXMapInfo* TMXMapInfo::createWithXML(const std::string& tmxString, const std::string& resourcePath) {
    auto* info = new (std::nothrow) TMXMapInfo();
    return autoreleasedOrNull(info, info && info->initWithXML(tmxString, resourcePath));
}

TMXMapInfo::TMXMapInfo() = default;
TMXMapInfo::~TMXMapInfo() = default;

// Has to run before the parser starts, as the handlers rely on this state. A map given as a string
// leaves _TMXFileName alone, and resolveAgainstMap then falls back on the resource path.
void TMXMapInfo::prepareForParse(const std::string& tmxFileName, const std::string& resourcePath) {
    if (!tmxFileName.empty()) _TMXFileName = FileUtils::getInstance()->fullPathForFilename(tmxFileName);
    if (!resourcePath.empty()) _resources = resourcePath;
    _objectGroups.reserve(4);
    _currentString.clear();
    _storingCharacters = false;
    _layerAttribs = TMXLayerAttribNone;
    _parentElement = TMXPropertyNone;
    _currentFirstGID = -1;
    _tilesetFilesRead = 0;
    _tilesetFileDepth = 0;
    _tilesetReferenceRefused = false;
}

bool TMXMapInfo::initWithTMXFile(const std::string& tmxFile) {
    prepareForParse(tmxFile, "");
    return parseXMLFile(_TMXFileName);
}

bool TMXMapInfo::initWithXML(const std::string& tmxString, const std::string& resourcePath) {
    prepareForParse("", resourcePath);
    return parseXMLString(tmxString);
}

bool TMXMapInfo::parseXMLFile(const std::string& xmlFilename) {
    return parseFileAtFullPath(FileUtils::getInstance()->fullPathForFilename(xmlFilename));
}

// Runs once for the map and again, nested, for each tile-set file. Each run has its own SAXParser,
// but the events come back to this same object.
bool TMXMapInfo::parseFileAtFullPath(const std::string& fullPath) {
    SAXParser parser;
    if (!parser.init("UTF-8")) return false;
    parser.setDelegator(this);
    // The stack holds the files that are open right now, which is how readTilesetFile notices a
    // cycle. The push comes after the parser's init can fail, so each push meets its pop.
    _filesBeingParsed.push_back(canonicalFile(fullPath));
    const bool parsed = parser.parse(fullPath);
    _filesBeingParsed.pop_back();
    return parsed;
}

void TMXMapInfo::readTilesetFile(const std::string& fullPath) {
    const char* refusal = nullptr;
    if (std::find(_filesBeingParsed.begin(), _filesBeingParsed.end(), canonicalFile(fullPath)) !=
        _filesBeingParsed.end()) {
        // A tile set naming itself (or a cycle of them) would be read forever.
        refusal = "it is already being read";
    } else if (_tilesetFileDepth >= kMaxTilesetFileDepth) {
        refusal = "tile sets naming tile sets go too deep";
    } else if (_tilesetFilesRead >= kMaxTilesetFilesPerMap) {
        refusal = "the map has read too many tile-set files";
    }
    // Only the first refusal is logged; the flag keeps a map with thousands of bad references from
    // flooding the log.
    if (refusal != nullptr) {
        if (!_tilesetReferenceRefused) {
            log("TMX: tile set %s is left out (%s), and so is every later one refused in this map", fullPath.c_str(),
                refusal);
        }
        _tilesetReferenceRefused = true;
        return;
    }
    // The two counters bound different things: the file count only grows during a parse, while the
    // depth drops again after each file. Ten tile sets side by side reach a depth of 1 but a count
    // of 10.
    ++_tilesetFilesRead;
    ++_tilesetFileDepth;
    parseFileAtFullPath(fullPath);
    --_tilesetFileDepth;
}

bool TMXMapInfo::parseXMLString(const std::string& xmlString) {
    if (xmlString.empty()) return false;
    SAXParser parser;
    if (!parser.init("UTF-8")) return false;
    parser.setDelegator(this);
    return parser.parse(xmlString.c_str(), xmlString.size());
}

// The layer that data, tiles and properties now go to. After a refusal _layers.back() is the layer
// before the refused one, so null is returned to keep the refused layer's content from landing
// there.
TMXLayerInfo* TMXMapInfo::currentLayer() const {
    if (_layers.empty() || _layerRefused) return nullptr;
    return _layers.back();
}

// Gives the newest object of the newest group, for the "property" and shape elements nested in it.
// The pointer goes into the group's list, so it must not be kept once another object is added.
ValueMap* TMXMapInfo::lastObject() {
    if (_objectGroups.empty()) return nullptr;
    ValueVector& objects = _objectGroups.back()->getObjects();
    if (objects.empty() || objects.back().getType() != Value::Type::MAP) return nullptr;
    return &objects.back().asValueMap();
}

// With a map at "maps/a.tmx", "t.png" becomes "maps/t.png". Without a directory in the map's name
// the resource path is put in front, and the flag decides whether an empty one still yields a
// leading slash. _TMXFileName stays the map's while a tile-set file is parsed.
std::string TMXMapInfo::resolveAgainstMap(const std::string& source, bool slashAfterEmptyResourcePath) const {
    const size_t slash = _TMXFileName.find_last_of('/');
    if (slash != std::string::npos) return _TMXFileName.substr(0, slash + 1) + source;
    if (_resources.empty() && !slashAfterEmptyResourcePath) return source;
    return _resources + "/" + source;
}

void TMXMapInfo::refuseCurrentLayer(const std::string& reason) {
    TMXLayerInfo* layer = currentLayer();
    if (layer == nullptr) return;
    log("TMX: layer '%s' %s, it is left out", layer->_name.c_str(), reason.c_str());
    // The refused layer's cells go back to the map's budget, so later layers can use them. This
    // needs the layer's size and so comes before popBack, which may free the layer.
    _cellsInLayers -= static_cast<int64_t>(layerCellCount(layer));
    _layers.popBack();
    _layerRefused = true;
}

// Takes ownership of a malloc'ed `cells`, frees it on each path, and gives the layer a new array
// of exactly its own cell count. Missing cells are 0: with 4 wanted and 2 given, the last two are
// empty. Passing null and 0 makes an all-empty layer.
void TMXMapInfo::fitLayerCells(uint32_t* cells, size_t count) {
    TMXLayerInfo* layer = currentLayer();
    if (layer == nullptr) {
        std::free(cells);
        return;
    }
    const size_t wanted = layerCellCount(layer);
    // At least one element is allocated, so a layer of zero cells still gets an array and a null
    // _tiles keeps meaning that no data was stored.
    auto* fitted = static_cast<uint32_t*>(std::calloc(std::max<size_t>(wanted, 1), sizeof(uint32_t)));
    if (fitted != nullptr && cells != nullptr) {
        std::memcpy(fitted, cells, std::min(count, wanted) * sizeof(uint32_t));
    }
    std::free(cells);
    // An earlier array is freed only while the layer info owns it; once the flag is cleared, the
    // array belongs to someone else.
    if (layer->_ownTiles) std::free(layer->_tiles);
    layer->_tiles = fitted;
    layer->_ownTiles = true;
}

void TMXMapInfo::startElement(void* /*ctx*/, const char* name, const char** atts) {
    const ValueMap attributes = attributesToMap(atts);
    const std::string element = name;
    const auto attr = [&attributes](const char* key) -> const Value& { return attribute(attributes, key); };

    if (element == "map") {
        // Any "version" is read alike.
        const std::string orientation = attr("orientation").asString();
        // An unknown or missing orientation leaves the current value in place; the stagger
        // attributes below work the same way.
        if (orientation == "orthogonal") {
            _orientation = TMXOrientationOrtho;
        } else if (orientation == "isometric") {
            _orientation = TMXOrientationIso;
        } else if (orientation == "hexagonal") {
            _orientation = TMXOrientationHex;
        } else if (orientation == "staggered") {
            _orientation = TMXOrientationStaggered;
        }
        const std::string axis = attr("staggeraxis").asString();
        if (axis == "x") {
            _staggerAxis = TMXStaggerAxis_X;
        } else if (axis == "y") {
            _staggerAxis = TMXStaggerAxis_Y;
        }
        const std::string index = attr("staggerindex").asString();
        if (index == "odd") {
            _staggerIndex = TMXStaggerIndex_Odd;
        } else if (index == "even") {
            _staggerIndex = TMXStaggerIndex_Even;
        }
        _hexSideLength = truncateToInt32(attr("hexsidelength").asFloat());
        _mapSize = Size(attr("width").asFloat(), attr("height").asFloat());
        _tileSize = Size(attr("tilewidth").asFloat(), attr("tileheight").asFloat());
        _parentElement = TMXPropertyMap;
    } else if (element == "tileset") {
        const std::string source = attr("source").asString();
        if (!source.empty()) {
            _externalTilesetFilename = source;
            const std::string path = FileUtils::getInstance()->fullPathForFilename(resolveAgainstMap(source, true));
            // The first GID stands in the map, not in the tile-set file, so it is parked here for
            // the nested "tileset" element to pick up. With firstgid="101" the tile set read from
            // the file gets _firstGid 101. Both fields must be set before readTilesetFile, which
            // parses the file before it returns.
            _currentFirstGID = std::max(0, attr("firstgid").asInt());
            _recordFirstGID = false;
            readTilesetFile(path);
        } else {
            auto* tileset = new (std::nothrow) TMXTilesetInfo();
            if (tileset == nullptr) return;
            tileset->_name = attr("name").asString();
            if (_recordFirstGID) {
                tileset->_firstGid = std::max(0, attr("firstgid").asInt());
            } else {
                tileset->_firstGid = _currentFirstGID;
                _currentFirstGID = 0;
            }
            tileset->_spacing = attr("spacing").asInt();
            tileset->_margin = attr("margin").asInt();
            tileset->_tileSize = Size(attr("tilewidth").asFloat(), attr("tileheight").asFloat());
            // The list holds its own reference, so releasing the one from `new` leaves the list as
            // owner. Layers and object groups are handed over the same way.
            _tilesets.pushBack(tileset);
            tileset->release();
        }
    } else if (element == "tile") {
        // "tile" means two things: inside a layer it is the next cell, elsewhere it opens the
        // properties of a tile in the newest tile set.
        if (_parentElement == TMXPropertyLayer) {
            TMXLayerInfo* layer = currentLayer();
            // A "tile" of a layer without an array (outside "data") has nowhere to go.
            if (layer == nullptr || layer->_tiles == nullptr) return;
            const unsigned int gid = attr("gid").asUnsignedInt();
            // Surplus tiles are dropped, since the array has exactly layerCellCount cells. The
            // index advances only on a write, so it stops at the end.
            if (_xmlTileIndex >= 0 && static_cast<size_t>(_xmlTileIndex) < layerCellCount(layer)) {
                layer->_tiles[_xmlTileIndex] = gid;
                ++_xmlTileIndex;
            }
        } else {
            if (_tilesets.empty()) {
                _parentElement = TMXPropertyNone;
                return;
            }
            // Both numbers are the file's: a sum beyond an int names no tile.
            const int64_t gid = int64_t{_tilesets.back()->_firstGid} + attr("id").asInt();
            // The sum is made in 64 bits and compared with its saturated self: 2147483647 + 1
            // saturates back to 2147483647, differs, and is refused. Setting the parent to none
            // makes the ignored tile's properties fall through the switch below.
            if (gid != saturateTo<int>(gid)) {
                log("TMX: tile %d of tile set '%s' has no GID an int can hold; it is ignored", attr("id").asInt(),
                    _tilesets.back()->_name.c_str());
                _parentElement = TMXPropertyNone;
                return;
            }
            _parentGID = static_cast<int>(gid);
            // Starts with an empty map, so a second "tile" element for the same GID replaces the
            // earlier properties instead of adding to them.
            _tileProperties[_parentGID] = Value(ValueMap());
            _parentElement = TMXPropertyTile;
        }
    } else if (element == "layer") {
        auto* layer = new (std::nothrow) TMXLayerInfo();
        if (layer == nullptr) return;
        layer->_name = attr("name").asString();
        layer->_layerSize = Size(attr("width").asFloat(), attr("height").asFloat());
        const Value& visible = attr("visible");
        layer->_visible = visible.isNull() ? true : visible.asBool();
        const Value& opacity = attr("opacity");
        // Opacity goes from 0..1 to 0..255 with truncation: 0.5 gives 127.5 and is stored as 127.
        // A missing attribute means fully opaque.
        layer->_opacity = opacity.isNull() ? 255 : lowBits<unsigned char>(truncateToInt32(255.0f * opacity.asFloat()));
        layer->_offset = Vec2(attr("x").asFloat(), attr("y").asFloat());
        // Set before the cap check, so that the "tile" and "property" elements of a refused layer
        // still count as a layer's. They then find currentLayer null and are dropped, rather than
        // being taken for tiles of a tile set.
        _parentElement = TMXPropertyLayer;
        // A layer beyond the cell caps is left out, and its data and
        // properties with it; the layers before it stay.
        const int64_t cells = boundedLayerCells(layer->_layerSize);
        if (cells < 0 || _cellsInLayers + cells > kMaxMapCells) {
            if (cells < 0) {
                log("TMX: layer '%s' has more cells than a layer holds (%lld), it is left out", layer->_name.c_str(),
                    static_cast<long long>(kMaxLayerCells));
            } else {
                log("TMX: layer '%s' would take the map beyond %lld cells, it is left out", layer->_name.c_str(),
                    static_cast<long long>(kMaxMapCells));
            }
            layer->release();
            _layerRefused = true;
            return;
        }
        _cellsInLayers += cells;
        _layerRefused = false;
        _layers.pushBack(layer);
        layer->release();
    } else if (element == "objectgroup") {
        auto* group = new (std::nothrow) TMXObjectGroup();
        if (group == nullptr) return;
        group->setGroupName(attr("name").asString());
        // The group's x and y count tiles, so x="2" with 32-pixel tiles is an offset of 64 pixels.
        group->setPositionOffset(Vec2(attr("x").asFloat() * _tileSize.width, attr("y").asFloat() * _tileSize.height));
        _objectGroups.pushBack(group);
        group->release();
        _parentElement = TMXPropertyObjectGroup;
    } else if (element == "tileoffset") {
        if (_tilesets.empty()) return;
        _tilesets.back()->_tileOffset =
            Vec2(static_cast<float>(attr("x").asDouble()), static_cast<float>(attr("y").asDouble()));
    } else if (element == "image") {
        if (_tilesets.empty()) return;
        TMXTilesetInfo* tileset = _tilesets.back();
        const std::string source = attr("source").asString();
        tileset->_originSourceImage = source;
        tileset->_sourceImage = resolveAgainstMap(source, false);
    } else if (element == "data") {
        const std::string encoding = attr("encoding").asString();
        const std::string compression = attr("compression").asString();
        // Each "data" is decoded by its own encoding, not by the bits of the
        // layers before it.
        _layerAttribs = TMXLayerAttribNone;
        _currentString.clear();
        if (encoding.empty()) {
            // Without an encoding the cells come as nested "tile" elements, which write straight
            // into the array, so it has to exist, zeroed, before the first of them.
            if (currentLayer() != nullptr) fitLayerCells(nullptr, 0);
        } else if (encoding == "base64") {
            _layerAttribs |= TMXLayerAttribBase64;
            _storingCharacters = true;
            if (compression == "gzip") {
                _layerAttribs |= TMXLayerAttribGzip;
            } else if (compression == "zlib") {
                _layerAttribs |= TMXLayerAttribZlib;
            }
        } else if (encoding == "csv") {
            _layerAttribs |= TMXLayerAttribCSV;
            _storingCharacters = true;
        }
    } else if (element == "object") {
        if (_objectGroups.empty()) {
            _parentElement = TMXPropertyNone;
            return;
        }
        TMXObjectGroup* group = _objectGroups.back();
        ValueMap object;
        // An absent attribute is stored as a null Value, so these keys exist in each object. Width
        // and height are overwritten below with scaled numbers.
        for (const char* key : {"name", "type", "width", "height", "gid", "id"}) object[key] = attr(key);
        const int x = attr("x").asInt();
        const int y = attr("y").asInt();
        const int width = attr("width").asInt();
        const int height = attr("height").asInt();
        const float scale = Director::getInstance()->getContentScaleFactor();
        const Vec2& offset = group->getPositionOffset();
        object["x"] = Value((x + offset.x) / scale);
        // TMX measures y downwards from the top; here it becomes the object's lower edge measured
        // up from the map's bottom. In a map 10 tiles of 32 high, an object at y 64 with height 32
        // gets 320 - 64 - 0 - 32 = 224, then divided by the content scale factor to give points.
        object["y"] = Value((_mapSize.height * _tileSize.height - y - offset.y - height) / scale);
        object["width"] = Value(width / scale);
        object["height"] = Value(height / scale);
        // Added to the group before its nested elements arrive, because lastObject finds it there.
        group->getObjects().push_back(Value(std::move(object)));
        _parentElement = TMXPropertyObject;
    } else if (element == "property") {
        const std::string key = attr("name").asString();
        const Value& value = attr("value");
        // Map, layer and group properties keep the first value of a repeated name, as emplace does
        // not overwrite; object and tile properties keep the last. An object's properties share
        // one map with its attributes, so a property named like an attribute replaces it.
        switch (_parentElement) {
            case TMXPropertyMap:
                _properties.emplace(key, value);
                break;
            case TMXPropertyLayer:
                if (TMXLayerInfo* layer = currentLayer()) layer->getProperties().emplace(key, value);
                break;
            case TMXPropertyObjectGroup:
                if (!_objectGroups.empty()) _objectGroups.back()->getProperties().emplace(key, value);
                break;
            case TMXPropertyObject:
                if (ValueMap* object = lastObject()) (*object)[key] = value;
                break;
            case TMXPropertyTile: {
                Value& tile = _tileProperties[_parentGID];
                if (tile.getType() != Value::Type::MAP) tile = Value(ValueMap());
                tile.asValueMap()[key] = value;
                break;
            }
            default:
                break;
        }
    } else if (element == "polygon" || element == "polyline") {
        ValueMap* object = lastObject();
        const std::string points = attr("points").asString();
        if (object == nullptr || points.empty()) return;
        // Every piece between spaces is a point, and each costs a map in a
        // list: a shape that would take the map past its points is left
        // without any (a cut shape would be another shape).
        const auto count = static_cast<int64_t>(std::count(points.begin(), points.end(), ' ')) + 1;
        // The count equals the number of pieces the loop below makes: "0,0 32,0 32,32" has two
        // spaces and three points. A trailing space adds an empty piece, and both sides count it.
        if (count > kMaxMapObjectPoints - _pointsInObjects) {
            if (!_pointsRefused) {
                log("TMX: the %s of object '%s' (%lld points) would take the map's objects beyond %lld points; "
                    "it has none, nor has any later shape that does not fit",
                    name, attribute(*object, "name").asString().c_str(), static_cast<long long>(count),
                    static_cast<long long>(kMaxMapObjectPoints));
            }
            _pointsRefused = true;
            return;
        }
        _pointsInObjects += count;
        const Vec2& offset = _objectGroups.back()->getPositionOffset();
        ValueVector list;
        size_t start = 0;
        while (start <= points.size()) {
            size_t end = points.find(' ', start);
            if (end == std::string::npos) end = points.size();
            const std::string piece = points.substr(start, end - start);
            ValueMap point;
            const size_t comma = piece.find(',');
            point["x"] = Value(pointCoordinate(piece.substr(0, comma), offset.x));
            if (comma != std::string::npos) {
                const std::string rest = piece.substr(comma + 1);
                // Anything after a second comma is ignored, so "1,2,3" has y 2. A piece without a
                // comma gets no "y" at all.
                point["y"] = Value(pointCoordinate(rest.substr(0, rest.find(',')), offset.y));
            }
            list.push_back(Value(std::move(point)));
            start = end + 1;
        }
        (*object)[element == "polygon" ? "points" : "polylinePoints"] = Value(std::move(list));
    }
}

// Decodes the text gathered for the current layer. When decoding fails the layer keeps a null
// _tiles and endElement gives it empty cells; when the data decodes but is too short the layer is
// dropped. The text is discarded unread for a refused layer.
void TMXMapInfo::endData() {
    TMXLayerInfo* layer = currentLayer();
    if (_layerAttribs & TMXLayerAttribBase64) {
        _storingCharacters = false;
        if (layer == nullptr) {
            _currentString.clear();
            return;
        }
        const size_t wanted = layerCellCount(layer);
        unsigned char* decoded = nullptr;
        const int decodedLength = base64Decode(reinterpret_cast<const unsigned char*>(_currentString.data()),
                                               static_cast<unsigned int>(_currentString.size()), &decoded);
        if (decoded == nullptr) return;
        unsigned char* bytes = decoded;
        ssize_t length = decodedLength;
        if (_layerAttribs & (TMXLayerAttribGzip | TMXLayerAttribZlib)) {
            // Inflated only as far as the cells go: a 2 x 2 layer whose
            // stream inflated to 255 MiB took 342 MB and most of a second.
            const size_t needed = wanted * 4;
            auto* inflated = static_cast<unsigned char*>(std::malloc(std::max<size_t>(needed, 1)));
            bool more = false;
            length = inflated != nullptr ? ZipUtils::inflateInto(decoded, decodedLength, inflated, needed, &more) : -1;
            // The compressed bytes are no longer needed, whether or not inflating worked. From
            // here on `inflated` is the one buffer left to free, and it takes the place of
            // `bytes`.
            std::free(decoded);
            if (length < 0) {
                std::free(inflated);
                return;
            }
            if (more) {
                log("TMX: the data of layer '%s' holds more than its %zu cells; the rest is not read",
                    layer->_name.c_str(), wanted);
            }
            bytes = inflated;
        }
        _currentString.clear();
        // Fewer cells than the layer declares: the data was cut short.
        const size_t count = static_cast<size_t>(length) / 4;
        // Only whole cells count: a 2 x 2 layer needs 16 bytes, and 15 bytes hold 3 cells, so it
        // is refused. The check also keeps the loop below from reading past the buffer.
        if (count < wanted) {
            std::free(bytes);
            refuseShortData(count, wanted);
            return;
        }
        // Cells are little-endian whatever the machine; a surplus is ignored.
        auto* cells = static_cast<uint32_t*>(std::malloc(std::max<size_t>(wanted, 1) * sizeof(uint32_t)));
        if (cells != nullptr) {
            for (size_t i = 0; i < wanted; ++i) {
                const unsigned char* b = bytes + i * 4;
                // The bytes 01 00 00 80 give 0x80000001. The top byte is widened to unsigned
                // before the shift because shifting it as an int would reach the sign bit.
                cells[i] = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
            }
        }
        std::free(bytes);
        fitLayerCells(cells, cells != nullptr ? wanted : 0);
    } else if (_layerAttribs & TMXLayerAttribCSV) {
        _storingCharacters = false;
        if (layer == nullptr) {
            _currentString.clear();
            return;
        }
        const size_t wanted = layerCellCount(layer);
        const std::vector<uint32_t> parsed = parseCSVCells(_currentString, wanted);
        _currentString.clear();
        if (parsed.size() < wanted) {
            refuseShortData(parsed.size(), wanted);
            return;
        }
        // Copied into malloc'ed memory because fitLayerCells releases what it is given with free,
        // which a vector's storage would not allow.
        auto* cells = static_cast<uint32_t*>(std::malloc(std::max<size_t>(parsed.size(), 1) * sizeof(uint32_t)));
        if (cells != nullptr && !parsed.empty()) std::memcpy(cells, parsed.data(), parsed.size() * sizeof(uint32_t));
        fitLayerCells(cells, cells != nullptr ? parsed.size() : 0);
    } else if (_layerAttribs & TMXLayerAttribNone) {
        // Starts the count again after a "data" of "tile" elements, so that the next layer is
        // filled from cell 0.
        _xmlTileIndex = 0;
    }
}

void TMXMapInfo::refuseShortData(size_t count, size_t wanted) {
    // The fixed text plus two 20-digit numbers comes to 67 characters, so the buffer holds any
    // pair of counts.
    char reason[96];
    std::snprintf(reason, sizeof(reason), "has data for %zu of its %zu cells", count, wanted);
    refuseCurrentLayer(reason);
}

void TMXMapInfo::endElement(void* /*ctx*/, const char* name) {
    const std::string element = name;
    if (element == "data") {
        endData();
    } else if (element == "layer") {
        // A layer without data, or whose data did not decode, reads as empty cells.
        TMXLayerInfo* layer = currentLayer();
        if (layer != nullptr && layer->_tiles == nullptr) fitLayerCells(nullptr, 0);
        // Done for a refused layer too, so that later elements are no longer treated as parts of
        // it.
        _parentElement = TMXPropertyNone;
    } else if (element == "map" || element == "objectgroup" || element == "object") {
        _parentElement = TMXPropertyNone;
    } else if (element == "tileset") {
        // Closing a tile set, nested or not, ends the use of the parked first GID, so the next
        // inline tile set reads its own "firstgid".
        _recordFirstGID = true;
    }
}

void TMXMapInfo::textHandler(void* /*ctx*/, const char* ch, int len) {
    if (!_storingCharacters || ch == nullptr || len <= 0) return;
    // A parser may deliver one text in several pieces, so they are appended. The length is the
    // piece's limit, and a zero byte ends it earlier.
    _currentString.append(ch, strnlen(ch, static_cast<size_t>(len)));
}

// Picks the tile set a layer draws from, trying the last one first and taking the first whose
// _firstGid is reached by some cell. With first GIDs 1 and 101, cells 0, 5, 120 choose the second
// set, while 0, 5 choose the first. This relies on tile sets being listed by ascending first GID.
// A layer of empty cells gets null.
TMXTilesetInfo* chooseTilesetForLayer(TMXLayerInfo* layerInfo, TMXMapInfo* mapInfo) {
    if (layerInfo->_tiles == nullptr) return nullptr;
    // Row by row is index order; never more cells than the record holds.
    const int64_t cells =
        std::min(boundedLayerCells(layerInfo->_layerSize),
                 int64_t{saturateToInt32(layerInfo->_layerSize.width)} * saturateToInt32(layerInfo->_layerSize.height));
    const auto& tilesets = mapInfo->getTilesets();
    for (auto it = tilesets.rbegin(); it != tilesets.rend(); ++it) {
        TMXTilesetInfo* tileset = *it;
        if (tileset == nullptr) continue;
        for (int64_t i = 0; i < cells; ++i) {
            // The flip flags sit in the same number as the GID and would make it look huge, so
            // they are masked off before the comparison.
            const uint32_t gid = layerInfo->_tiles[i] & kTMXFlippedMask;
            if (gid != 0 && gid >= static_cast<uint32_t>(tileset->_firstGid)) return tileset;
        }
    }
    return nullptr;
}

}  // namespace stage2d

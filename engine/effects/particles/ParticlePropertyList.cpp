// The particle property list reader: the emitter's parameters from a ValueMap
// (read from a file or built by a script), and its texture from a file named in
// the list or from an image embedded in it (base64 of a gzip or zlib stream).

#include <cstdlib>
#include <memory>

#include "effects/particles/ParticleSystem.h"
#include "foundation/base/Base64.h"
#include "foundation/base/Log.h"
#include "foundation/base/NumberConversions.h"
#include "foundation/formats/ZipUtils.h"
#include "platform/FileUtils.h"
#include "renderer/image/Image.h"
#include "renderer/texture/Texture2D.h"
#include "renderer/texture/TextureCache.h"
#include "scene/director/Director.h"

namespace stage2d {

namespace {

struct FreeBuffer {
    void operator()(unsigned char* buffer) const { std::free(buffer); }
};
using Buffer = std::unique_ptr<unsigned char, FreeBuffer>;

// The folder part of a name, up to and including its last '/'; "" without one.
std::string folderOf(const std::string& name) {
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// The texture's file name, resolved against the list's folder as the list's
// authors expect: a name in another folder is taken from the list's folder.
std::string textureName(std::string name, const std::string& dirname) {
    const auto slash = name.rfind('/');
    if (slash != std::string::npos) {
        if (!dirname.empty() && name.substr(0, slash + 1) != dirname) name = dirname + name.substr(slash + 1);
    } else if (!dirname.empty() && !name.empty()) {
        name = dirname + name;
    }
    return name;
}

// The image embedded in the list, as a texture cached under `key`; null when
// the text, the stream or the image does not decode.
Texture2D* embeddedTexture(const std::string& base64, const std::string& key) {
    unsigned char* decodedBytes = nullptr;
    const int decodedLength = base64Decode(reinterpret_cast<const unsigned char*>(base64.data()),
                                           static_cast<unsigned int>(base64.size()), &decodedBytes);
    const Buffer decoded(decodedBytes);
    if (!decoded || decodedLength <= 0) {
        log("Particle system: the embedded texture is not base64");
        return nullptr;
    }
    unsigned char* inflatedBytes = nullptr;
    const ssize_t inflatedLength = ZipUtils::inflateMemory(decoded.get(), decodedLength, &inflatedBytes);
    const Buffer inflated(inflatedBytes);
    if (!inflated || inflatedLength <= 0) {
        log("Particle system: the embedded texture does not inflate");
        return nullptr;
    }
    auto* image = new (std::nothrow) Image();
    if (!image) return nullptr;
    Texture2D* texture = nullptr;
    if (image->initWithImageData(inflated.get(), inflatedLength)) {
        TextureCache* cache = Director::getInstance()->getTextureCache();
        texture = cache ? cache->addImage(image, key) : nullptr;
    } else {
        log("Particle system: the embedded texture is no image");
    }
    image->release();
    return texture;
}

}  // namespace

bool ParticleSystem::initWithFile(const std::string& plistFile) {
    FileUtils* files = FileUtils::getInstance();
    _plistFile = files->fullPathForFilename(plistFile);
    ValueMap dictionary = _plistFile.empty() ? ValueMap() : files->getValueMapFromFile(_plistFile);
    // An empty map is a file that is missing or unreadable (a list of ours always has keys):
    // a system without slots would look loaded and show nothing.
    if (dictionary.empty()) {
        log("Particle system: cannot read the property list \"%s\"", plistFile.c_str());
        return false;
    }
    return initWithDictionary(dictionary, folderOf(plistFile));
}

bool ParticleSystem::initWithDictionary(ValueMap& dictionary) { return initWithDictionary(dictionary, ""); }

bool ParticleSystem::initWithDictionary(ValueMap& dictionary, const std::string& dirname) {
    if (!initWithTotalParticles(dictionary["maxParticles"].asInt())) return false;

    _configName = dictionary["configName"].asString();
    const bool named = !_configName.empty();
    _angle = dictionary["angle"].asFloat();
    _angleVar = dictionary["angleVariance"].asFloat();
    _duration = dictionary["duration"].asFloat();
    _blendFunc.src = static_cast<uint32_t>(named ? truncateToInt32(dictionary["blendFuncSource"].asFloat())
                                                 : dictionary["blendFuncSource"].asInt());
    _blendFunc.dst = static_cast<uint32_t>(dictionary["blendFuncDestination"].asInt());

    _startColor = {dictionary["startColorRed"].asFloat(), dictionary["startColorGreen"].asFloat(),
                   dictionary["startColorBlue"].asFloat(), dictionary["startColorAlpha"].asFloat()};
    _startColorVar = {dictionary["startColorVarianceRed"].asFloat(), dictionary["startColorVarianceGreen"].asFloat(),
                      dictionary["startColorVarianceBlue"].asFloat(), dictionary["startColorVarianceAlpha"].asFloat()};
    _endColor = {dictionary["finishColorRed"].asFloat(), dictionary["finishColorGreen"].asFloat(),
                 dictionary["finishColorBlue"].asFloat(), dictionary["finishColorAlpha"].asFloat()};
    _endColorVar = {dictionary["finishColorVarianceRed"].asFloat(), dictionary["finishColorVarianceGreen"].asFloat(),
                    dictionary["finishColorVarianceBlue"].asFloat(), dictionary["finishColorVarianceAlpha"].asFloat()};

    _startSize = dictionary["startParticleSize"].asFloat();
    _startSizeVar = dictionary["startParticleSizeVariance"].asFloat();
    _endSize = dictionary["finishParticleSize"].asFloat();
    _endSizeVar = dictionary["finishParticleSizeVariance"].asFloat();

    // The list places the node; the source position stays the node's origin.
    const float x = dictionary["sourcePositionx"].asFloat();
    const float y = dictionary["sourcePositiony"].asFloat();
    setPosition(x, y);
    _posVar = {dictionary["sourcePositionVariancex"].asFloat(), dictionary["sourcePositionVariancey"].asFloat()};

    _startSpin = dictionary["rotationStart"].asFloat();
    _startSpinVar = dictionary["rotationStartVariance"].asFloat();
    _endSpin = dictionary["rotationEnd"].asFloat();
    _endSpinVar = dictionary["rotationEndVariance"].asFloat();

    const int emitterType = dictionary["emitterType"].asInt();
    if (emitterType == 0) {
        _emitterMode = Mode::GRAVITY;
        _gravity = {dictionary["gravityx"].asFloat(), dictionary["gravityy"].asFloat()};
        _speed = dictionary["speed"].asFloat();
        _speedVar = dictionary["speedVariance"].asFloat();
        _radialAccel = dictionary["radialAcceleration"].asFloat();
        _radialAccelVar = dictionary["radialAccelVariance"].asFloat();
        _tangentialAccel = dictionary["tangentialAcceleration"].asFloat();
        _tangentialAccelVar = dictionary["tangentialAccelVariance"].asFloat();
        _rotationIsDir = dictionary["rotationIsDir"].asBool();
    } else if (emitterType == 1) {
        _emitterMode = Mode::RADIUS;
        // Lists with a configuration name store whole numbers here.
        auto radiusValue = [&](const char* key) {
            return named ? static_cast<float>(dictionary[key].asInt()) : dictionary[key].asFloat();
        };
        _startRadius = radiusValue("maxRadius");
        _startRadiusVar = dictionary["maxRadiusVariance"].asFloat();
        _endRadius = radiusValue("minRadius");
        const auto endVariance = dictionary.find("minRadiusVariance");
        _endRadiusVar = endVariance != dictionary.end() ? endVariance->second.asFloat() : 0.0f;
        _rotatePerSecond = radiusValue("rotatePerSecond");
        _rotatePerSecondVar = dictionary["rotatePerSecondVariance"].asFloat();
    } else {
        log("Particle system: unknown emitter type %d", emitterType);
        return false;
    }

    _life = dictionary["particleLifespan"].asFloat();
    _lifeVar = dictionary["particleLifespanVariance"].asFloat();
    _emissionRate = static_cast<float>(_totalParticles) / _life;

    // A batched system draws with its batch node's texture.
    if (_batchNode) return true;
    _opacityModifyRGB = false;

    const std::string name = textureName(dictionary["textureFileName"].asString(), dirname);
    Texture2D* texture = nullptr;
    if (!name.empty()) {
        FileUtils* files = FileUtils::getInstance();
        const bool popup = files->isPopupNotify();
        files->setPopupNotify(false);
        if (TextureCache* cache = Director::getInstance()->getTextureCache()) texture = cache->addImage(name);
        files->setPopupNotify(popup);
    }
    if (texture) {
        setTexture(texture);
    } else if (const auto data = dictionary.find("textureImageData"); data != dictionary.end()) {
        const std::string base64 = data->second.asString();
        if (!base64.empty()) {
            texture = embeddedTexture(base64, _plistFile + name);
            if (!texture) return false;
            setTexture(texture);
        }
    }

    const auto flipped = dictionary.find("yCoordFlipped");
    _yCoordFlipped = flipped != dictionary.end() ? flipped->second.asInt() : 1;
    return true;
}

}  // namespace stage2d

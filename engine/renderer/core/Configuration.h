#pragma once

#include "foundation/base/Ref.h"
#include "foundation/base/Value.h"

#include <functional>
#include <string>

namespace stage2d {

class EventCustom;

// The engine's configuration: what the GPU can do (probed from GL once the
// director has its view) and the configuration values, a dictionary under keys
// beginning with "stage2d." and "gl.". Files merge into it without ever
// overwriting a key already present, so the start-up keys, the probe's answers
// and values set in code win over any file. Main thread only (it owns the GL
// context).
class Configuration : public Ref {
public:
    // The singleton, made with the start-up keys on first use.
    static Configuration* getInstance();
    static void destroyInstance();

    // Where the "config_file_loaded" event goes after a file was merged; the
    // director installs its dispatcher. Empty uninstalls.
    using LoadedHook = std::function<void(EventCustom*)>;
    static void setLoadedHook(LoadedHook hook);

    // Reads the GL strings, limits and extensions; needs a current context.
    // Its answers also become the TextureCapabilities that decoders and
    // textures read, so the engine has one view of what the GPU takes.
    void gatherGPUInfo();
    // False before the probe; else whether the extension text contains the name.
    bool checkForGLExtension(const std::string& searchName) const;

    int getMaxTextureSize() const { return _maxTextureSize; }
    int getMaxModelviewStackDepth() const { return _maxModelviewStackDepth; }
    int getMaxTextureUnits() const { return _maxTextureUnits; }
    bool supportsNPOT() const { return _supportsNPOT; }
    bool supportsPVRTC() const { return _supportsPVRTC; }
    // Always false here: ETC1 images are decoded in software on the desktop.
    bool supportsETC() const { return false; }
    bool supportsS3TC() const { return _supportsS3TC; }
    bool supportsATITC() const { return _supportsATITC; }
    bool supportsBGRA8888() const { return _supportsBGRA8888; }
    bool supportsDiscardFramebuffer() const { return _supportsDiscardFramebuffer; }
    bool supportsShareableVAO() const { return _supportsShareableVAO; }
    // Always true on the desktop.
    bool supportsMapBuffer() const { return true; }
    bool supportsOESDepth24() const { return _supportsOESDepth24; }
    bool supportsOESPackedDepthStencil() const { return _supportsOESPackedDepthStencil; }
    int getMaxSupportDirLightInShader() const { return _maxDirLightInShader; }
    int getMaxSupportPointLightInShader() const { return _maxPointLightInShader; }
    int getMaxSupportSpotLightInShader() const { return _maxSpotLightInShader; }
    int getAnimate3DQuality() const { return _animate3DQuality; }

    // The stored value, or `defaultValue` itself (which must outlive the use).
    const Value& getValue(const std::string& key, const Value& defaultValue = Value::Null) const;
    void setValue(const std::string& key, const Value& value);
    // The description of every key and value.
    std::string getInfo() const;

    // Merges a property list {metadata = {format = 1}, data = {...}}: only keys
    // not present yet are stored; any other shape changes nothing.
    void loadConfigFile(const std::string& filename);

    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

private:
    Configuration();
    void publishTextureCapabilities() const;
    ~Configuration() override;

    int _maxTextureSize = 0;
    int _maxModelviewStackDepth = 0;
    bool _supportsPVRTC = false;
    bool _supportsETC1 = false;
    bool _supportsS3TC = false;
    bool _supportsATITC = false;
    bool _supportsNPOT = false;
    bool _supportsBGRA8888 = false;
    bool _supportsDiscardFramebuffer = false;
    bool _supportsShareableVAO = false;
    bool _supportsOESMapBuffer = false;
    bool _supportsOESDepth24 = false;
    bool _supportsOESPackedDepthStencil = false;
    int _maxTextureUnits = 0;
    // A copy of the driver's text; empty until the probe ran.
    std::string _glExtensions;
    bool _probed = false;
    int _maxDirLightInShader = 1;
    int _maxPointLightInShader = 1;
    int _maxSpotLightInShader = 1;
    int _animate3DQuality = 1;
    ValueMap _valueDict;
    EventCustom* _loadedEvent = nullptr;
};

// The engine's version text.
const char* stage2dVersion();

}  // namespace stage2d

/*
 * Keeps a dictionary of engine and GPU settings beside typed members that mirror some of its
 * entries. getInstance seeds the start-up keys, gatherGPUInfo overwrites the GL keys and publishes
 * a snapshot of the capabilities, and loadConfigFile adds only missing keys before syncing the
 * light and animation members. The probe needs a current GL context, and extension checks answer
 * false until it has run. The loaded hook lives outside the singleton, so it survives
 * destroyInstance.
 */
#include "renderer/core/Configuration.h"

#include "core/base/EventCustom.h"
#include "platform/FileUtils.h"
#include "renderer/texture/TextureCapabilities.h"

#include <epoxy/gl.h>

#include <new>
#include <utility>

namespace stage2d {

namespace {
Configuration* s_sharedConfiguration = nullptr;

// A function-local static is constructed on first use, so the hook can be installed even during
// static initialisation.
Configuration::LoadedHook& loadedHook() {
    static Configuration::LoadedHook hook;
    return hook;
}

std::string glText(GLenum name) {
    // glGetString returns null on failure, and building a std::string from null is undefined, so
    // that case becomes empty text.
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

const char* const kVersion = "stage2d-3.15.1";
}  // namespace

const char* stage2dVersion() { return kVersion; }

Configuration* Configuration::getInstance() {
    if (!s_sharedConfiguration) {
        s_sharedConfiguration = new (std::nothrow) Configuration();
        if (s_sharedConfiguration) {
            s_sharedConfiguration->setValue("stage2d.version", Value(kVersion));
            s_sharedConfiguration->setValue("stage2d.compiled_with_profiler", Value(false));
            s_sharedConfiguration->setValue("stage2d.compiled_with_gl_state_cache", Value(true));
            s_sharedConfiguration->setValue("stage2d.build_type", Value("RELEASE"));
        }
    }
    return s_sharedConfiguration;
}

void Configuration::destroyInstance() {
    // Drops only the singleton's own reference; a later getInstance builds a new object holding
    // just the start-up keys.
    if (s_sharedConfiguration) s_sharedConfiguration->release();
    s_sharedConfiguration = nullptr;
}

void Configuration::setLoadedHook(LoadedHook hook) { loadedHook() = std::move(hook); }

// The allocation may yield null, which is why loadConfigFile tests the event before passing it on.
Configuration::Configuration() : _loadedEvent(new (std::nothrow) EventCustom("config_file_loaded")) {}

Configuration::~Configuration() { delete _loadedEvent; }

void Configuration::gatherGPUInfo() {
    setValue("gl.vendor", Value(glText(GL_VENDOR)));
    setValue("gl.renderer", Value(glText(GL_RENDERER)));
    setValue("gl.version", Value(glText(GL_VERSION)));

    // A core context has no single extension string: join the indexed names.
    _glExtensions = glText(GL_EXTENSIONS);
    if (_glExtensions.empty()) {
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i) {
            const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            // The trailing space keeps neighbouring names apart, so a search cannot match across
            // the end of one and the start of the next.
            if (name) _glExtensions.append(name).append(" ");
        }
    }
    // Must be set before the probe loop below, because checkForGLExtension returns false while it
    // is unset.
    _probed = true;

    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &_maxTextureSize);
    setValue("gl.max_texture_size", Value(_maxTextureSize));
    glGetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &_maxTextureUnits);
    setValue("gl.max_texture_units", Value(_maxTextureUnits));

    // Each row ties a member flag to the extension that decides it and the key it is published
    // under, so the two cannot disagree after the loop.
    struct Probe {
        bool* flag;
        const char* extension;  // null: always true
        const char* key;
    };
    const Probe probes[] = {
        {&_supportsETC1, "GL_OES_compressed_ETC1_RGB8_texture", "gl.supports_ETC1"},
        {&_supportsS3TC, "GL_EXT_texture_compression_s3tc", "gl.supports_S3TC"},
        {&_supportsATITC, "GL_AMD_compressed_ATC_texture", "gl.supports_ATITC"},
        {&_supportsPVRTC, "GL_IMG_texture_compression_pvrtc", "gl.supports_PVRTC"},
        {&_supportsNPOT, nullptr, "gl.supports_NPOT"},
        {&_supportsBGRA8888, "GL_IMG_texture_format_BGRA8888", "gl.supports_BGRA8888"},
        {&_supportsDiscardFramebuffer, "GL_EXT_discard_framebuffer", "gl.supports_discard_framebuffer"},
        {&_supportsShareableVAO, "vertex_array_object", "gl.supports_vertex_array_object"},
        {&_supportsOESMapBuffer, "GL_OES_mapbuffer", "gl.supports_OES_map_buffer"},
        {&_supportsOESDepth24, "GL_OES_depth24", "gl.supports_OES_depth24"},
        {&_supportsOESPackedDepthStencil, "GL_OES_packed_depth_stencil", "gl.supports_OES_packed_depth_stencil"},
    };
    // The lookup is a substring search, so "vertex_array_object" matches under any vendor prefix,
    // for example GL_ARB_vertex_array_object.
    for (const Probe& probe : probes) {
        *probe.flag = probe.extension ? checkForGLExtension(probe.extension) : true;
        setValue(probe.key, Value(*probe.flag));
    }
    // Comes last because the snapshot copies the flags and the size limit filled in above.
    publishTextureCapabilities();
}

void Configuration::publishTextureCapabilities() const {
    // Decoders run on loader threads and cannot ask this main-thread object:
    // they, and Texture2D, read the same answers from this snapshot.
    TextureCapabilities capabilities;
    capabilities.supportsNPOT = _supportsNPOT;
    capabilities.supportsPVRTC = _supportsPVRTC;
    // Uses the accessor, which is always false, and not _supportsETC1; the gl.supports_ETC1 key
    // still reports what the driver listed.
    capabilities.supportsETC = supportsETC();
    capabilities.supportsS3TC = _supportsS3TC;
    capabilities.supportsATITC = _supportsATITC;
    capabilities.supportsBGRA8888 = _supportsBGRA8888;
    // If the query left the limit at 0, the snapshot keeps its own defaults instead of claiming a
    // maximum of zero.
    if (_maxTextureSize > 0) {
        capabilities.maxTextureSize = _maxTextureSize;
        capabilities.maxTextureSizeKnown = true;
    }
    TextureCapabilities::setCurrent(capabilities);
}

bool Configuration::checkForGLExtension(const std::string& searchName) const {
    return _probed && _glExtensions.find(searchName) != std::string::npos;
}

const Value& Configuration::getValue(const std::string& key, const Value& defaultValue) const {
    auto it = _valueDict.find(key);
    // A hit returns a reference into the dictionary, so it shows later changes to that key.
    return it != _valueDict.end() ? it->second : defaultValue;
}

void Configuration::setValue(const std::string& key, const Value& value) { _valueDict[key] = value; }

std::string Configuration::getInfo() const { return Value(_valueDict).getDescription(); }

void Configuration::loadConfigFile(const std::string& filename) {
    const ValueMap dict = FileUtils::getInstance()->getValueMapFromFile(filename);
    auto metadata = dict.find("metadata");
    // Each early return happens before anything is stored, and it also skips the loaded event.
    if (metadata == dict.end() || metadata->second.getType() != Value::Type::MAP) return;
    const ValueMap& meta = metadata->second.asValueMap();
    auto format = meta.find("format");
    if (format == meta.end() || format->second.asInt() != 1) return;
    auto data = dict.find("data");
    if (data == dict.end() || data->second.getType() != Value::Type::MAP) return;

    for (const auto& entry : data->second.asValueMap()) {
        _valueDict.emplace(entry.first, entry.second);  // never overwrites
    }
    const std::pair<const char*, int*> lightKeys[] = {
        {"stage2d.3d.max_dir_light_in_shader", &_maxDirLightInShader},
        {"stage2d.3d.max_point_light_in_shader", &_maxPointLightInShader},
        {"stage2d.3d.max_spot_light_in_shader", &_maxSpotLightInShader},
        {"stage2d.3d.animate_quality", &_animate3DQuality},
    };
    // Runs after the merge so that file values reach the members. If only
    // max_point_light_in_shader is present, with 4, that member becomes 4 and the other three keys
    // are stored with their members' current values. All four keys then exist, so a later file
    // cannot change them.
    for (const auto& [key, member] : lightKeys) {
        auto it = _valueDict.find(key);
        if (it != _valueDict.end()) {
            *member = it->second.asInt();
        } else {
            _valueDict[key] = Value(*member);
        }
    }
    // Called last, so a listener sees the merged dictionary and the updated members.
    if (_loadedEvent && loadedHook()) loadedHook()(_loadedEvent);
}

}  // namespace stage2d

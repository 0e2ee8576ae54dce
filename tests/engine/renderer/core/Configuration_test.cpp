/*
 * Checks how the Configuration singleton gets its values from two sources: a probe of the live GL
 * context and plist files merged into its key table. The probe tests compare its getters with
 * direct GL queries and with the TextureCapabilities it publishes. The file test writes small
 * plists to a scratch folder, loads them in turn and watches the loaded hook. The instance, the
 * hook and the current capabilities are shared by the whole process, so each test has to leave
 * them reset.
 */
#include "renderer/core/Configuration.h"

#include "core/base/EventCustom.h"
#include "renderer/texture/TextureCapabilities.h"
#include "support/GLContext.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace stage2d {
namespace {

class ConfigurationTest : public test::GLContextTest {
protected:
    void TearDown() override {
        // The hook is static and the file test's lambda holds a reference to a local counter, so
        // it must not outlive that test.
        Configuration::setLoadedHook(nullptr);
        // Dropping the instance makes the next getInstance() start unprobed, which the zero and
        // false expectations before gatherGPUInfo() rely on.
        Configuration::destroyInstance();
    }

    // A configuration file with the given format and data entries (plist XML).
    std::string writeConfig(const std::string& name, int format, const std::string& dataEntries) {
        // The entries are pasted in as raw XML, so callers must pass complete key and value pairs.
        return scratch.write(name,
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                             "<key>metadata</key><dict><key>format</key><integer>" +
                                 std::to_string(format) + "</integer></dict><key>data</key><dict>" + dataEntries +
                                 "</dict></dict></plist>\n");
    }

    test::ScratchFolder scratch;
};

TEST_F(ConfigurationTest, TheGpuProbeReadsTheRealContext) {
    Configuration* config = Configuration::getInstance();
    EXPECT_FALSE(config->supportsNPOT());
    EXPECT_EQ(config->getMaxTextureSize(), 0);
    // GL extension names start with this prefix, so false means not even a loose match is found
    // before the probe.
    EXPECT_FALSE(config->checkForGLExtension("GL_"));

    config->gatherGPUInfo();
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    // Without this, a failed query would leave 0 here and match an unprobed configuration in the
    // next check.
    EXPECT_GT(maxTextureSize, 0);
    EXPECT_EQ(config->getMaxTextureSize(), maxTextureSize);
    EXPECT_EQ(config->getValue("gl.max_texture_size").asInt(), maxTextureSize);
    EXPECT_TRUE(config->supportsNPOT());
    // Unlike the values compared with GL, this one is fixed, so it holds only on a context without
    // ETC.
    EXPECT_FALSE(config->supportsETC());
    EXPECT_TRUE(config->supportsMapBuffer());
    EXPECT_EQ(config->getValue("gl.vendor").asString(), reinterpret_cast<const char*>(glGetString(GL_VENDOR)));

    // The VAO flag follows any extension whose name holds "vertex_array_object".
    bool listed = false;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        // Names are fetched one by one because a core profile rejects glGetString(GL_EXTENSIONS).
        const std::string name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        listed = listed || name.find("vertex_array_object") != std::string::npos;
    }
    EXPECT_EQ(config->supportsShareableVAO(), listed);
    EXPECT_EQ(config->getValue("gl.supports_vertex_array_object").asBool(), listed);
    EXPECT_TRUE(test::noGLError());
}

// Decoders and textures read the probe's answers: a GPU that takes more than
// the pre-probe 1,024 pixels, or S3TC, is used as it is.
TEST_F(ConfigurationTest, TheProbeIsWhatDecodersAndTexturesRead) {
    const TextureCapabilities saved = TextureCapabilities::current();
    // Starting from defaults means that non-default values read below can only come from the
    // probe.
    TextureCapabilities::setCurrent(TextureCapabilities{});
    Configuration* config = Configuration::getInstance();
    config->gatherGPUInfo();
    const TextureCapabilities published = TextureCapabilities::current();
    // Restored before the checks, which use the copy taken above.
    TextureCapabilities::setCurrent(saved);

    EXPECT_GT(config->getMaxTextureSize(), 1024);
    EXPECT_EQ(published.maxTextureSize, config->getMaxTextureSize());
    EXPECT_EQ(published.supportsNPOT, config->supportsNPOT());
    EXPECT_EQ(published.supportsPVRTC, config->supportsPVRTC());
    EXPECT_EQ(published.supportsETC, config->supportsETC());
    EXPECT_EQ(published.supportsS3TC, config->supportsS3TC());
    EXPECT_EQ(published.supportsATITC, config->supportsATITC());
    EXPECT_EQ(published.supportsBGRA8888, config->supportsBGRA8888());
    EXPECT_EQ(published.supportsS3TC, epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc"));
}

TEST_F(ConfigurationTest, FilesMergeWithoutOverwritingAndBadFormatsAreIgnoredWhole) {
    Configuration* config = Configuration::getInstance();
    int loaded = 0;
    Configuration::setLoadedHook([&](EventCustom* event) {
        EXPECT_EQ(event->getEventName(), "config_file_loaded");
        ++loaded;
    });
    // Format 2 is refused whole: its fps of 15 never appears and the hook stays silent.
    config->loadConfigFile(writeConfig("v2.plist", 2, "<key>stage2d.fps</key><integer>15</integer>"));
    EXPECT_TRUE(config->getValue("stage2d.fps").isNull());
    EXPECT_EQ(loaded, 0);

    // Format 1 is merged key by key: fps is new and becomes 30, the version already exists and
    // stays, and the light count also reaches its getter as 4.
    config->loadConfigFile(writeConfig("v1.plist", 1,
                                       "<key>stage2d.fps</key><integer>30</integer>"
                                       "<key>stage2d.version</key><string>forged</string>"
                                       "<key>stage2d.3d.max_point_light_in_shader</key><integer>4</integer>"));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(config->getValue("stage2d.fps").asInt(), 30);
    EXPECT_EQ(config->getValue("stage2d.version").asString(), stage2dVersion());
    EXPECT_EQ(config->getMaxSupportPointLightInShader(), 4);
    EXPECT_EQ(config->getValue("stage2d.3d.animate_quality").asInt(), 1);  // filled in from the member

    // A later file does not overwrite the earlier one's keys either.
    config->loadConfigFile(writeConfig("again.plist", 1, "<key>stage2d.fps</key><integer>10</integer>"));
    EXPECT_EQ(config->getValue("stage2d.fps").asInt(), 30);

    const std::string info = config->getInfo();
    for (const char* key :
         {"stage2d.version", "stage2d.compiled_with_profiler", "stage2d.compiled_with_gl_state_cache",
          "stage2d.build_type", "stage2d.fps", "stage2d.3d.max_dir_light_in_shader", "stage2d.3d.animate_quality"}) {
        EXPECT_NE(info.find(key), std::string::npos) << key;
    }
    const Value fallback(7);
    // Comparing addresses shows that a missing key returns the caller's own object, not a copy, so
    // the fallback must outlive the result.
    EXPECT_EQ(&config->getValue("absent", fallback), &fallback);
}

}  // namespace
}  // namespace stage2d

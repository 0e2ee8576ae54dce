/*
 * Gives texture tests a fixture that puts the published capabilities back after each test, and a
 * way to see a texture as the GPU samples it: draw it over an offscreen target and read the
 * pixels. Raw GL calls leave the engine's cached state stale, so the cache is dropped around each
 * test and after each draw.
 */
#include "engine/renderer/texture/TextureTestSupport.h"

#include "renderer/core/Configuration.h"

namespace texture_test {

using namespace stage2d;

namespace {

// Maps clip space to texture space: corner (-1, -1) samples (0, 0) and (1, 1) samples (1, 1), so
// the quad shows the whole texture once.
const char* const kVertexShader =
    "attribute vec2 a_position;\n"
    "varying vec2 v_texCoord;\n"
    "void main() {\n"
    "    v_texCoord = a_position * 0.5 + 0.5;\n"
    "    gl_Position = vec4(a_position, 0.0, 1.0);\n"
    "}\n";

const char* const kFragmentShader =
    "uniform sampler2D u_texture;\n"
    "varying vec2 v_texCoord;\n"
    "void main() { gl_FragColor = texture2D(u_texture, v_texCoord); }\n";

GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    // A failed compile is reported but does not stop the test; the shader is returned either way.
    EXPECT_TRUE(ok);
    return shader;
}

}  // namespace

void TextureTest::SetUp() {
    GLContextTest::SetUp();
    GL::invalidateStateCache();
    // Taken before the GPU is queried, so TearDown restores what was current before this test.
    _saved = TextureCapabilities::current();
    Configuration::getInstance()->gatherGPUInfo();
}

void TextureTest::TearDown() {
    TextureCapabilities::setCurrent(_saved);
    GL::invalidateStateCache();
}

std::vector<Rgba> TextureTest::drawAndRead(const Texture2D& texture, int width, int height) {
    test::OffscreenTarget target(width, height);
    // One program for the whole process, made on first use.
    static GLuint program = [] {
        GLuint p = glCreateProgram();
        GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
        GLuint fragment = compile(GL_FRAGMENT_SHADER, kFragmentShader);
        glAttachShader(p, vertex);
        glAttachShader(p, fragment);
        // A location binding takes effect only at link time, so it has to come before
        // glLinkProgram.
        glBindAttribLocation(p, 0, "a_position");
        glLinkProgram(p);
        // An attached shader is only marked here; GL frees it once the program no longer holds it.
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return p;
    }();
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_texture"), 0);

    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture.getName());
    // Nearest filtering returns whole texels and needs no mipmaps. The setting stays on the
    // texture after the call.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glDisable(GL_BLEND);
    // With blending off, pixels the quad misses stay mid grey, about 128 in each channel.
    glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT);

    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glDisableVertexAttribArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);

    std::vector<Rgba> pixels(size_t(width) * height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Rows come bottom up, so the first pixel is the one sampled nearest to (0, 0).
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_TRUE(test::noGLError());

    glUseProgram(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    GL::invalidateStateCache();
    return pixels;
}

}  // namespace texture_test

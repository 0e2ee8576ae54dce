// What one draw pays to make its program state current.
//
//   ApplyState/same            one state, values unchanged between applies:
//                              the value cache drops every uniform call
//   ApplyState/changing        one state, one vec4 changes every apply
//   ApplyState/switching       two states of two programs, alternating: a
//                              program switch per apply, values unchanged
//   PlainGL/*                  the same work as direct GL calls without the
//                              state cache or the value cache (the peer)
//
// Each iteration is one apply; the figure is ns per apply. Run under a display:
//   xvfb-run -a build/release/bench/renderer/gl_program_state_bench

#include <cstdio>
#include <cstdlib>

#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

#include "bench/support/HiddenContext.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLStateCache.h"

namespace {

using namespace stage2d;

const char* const kVertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
uniform mat4 u_model;
uniform vec4 u_tint;
uniform vec2 u_offset;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    gl_Position = CC_MVPMatrix * u_model * (a_position + vec4(u_offset, 0.0, 0.0));
    v_color = a_color * u_tint;
    v_texCoord = a_texCoord;
}
)";

const char* const kFragment = R"(
uniform sampler2D u_texture;
uniform float u_alpha;
uniform vec3 u_glow;
uniform int u_mode;
uniform vec4 u_outline;
varying vec4 v_color;
varying vec2 v_texCoord;
void main() {
    vec4 c = texture2D(u_texture, v_texCoord) * v_color;
    if (u_mode == 1) c += u_outline;
    gl_FragColor = vec4(c.rgb + u_glow, c.a * u_alpha);
}
)";

// One state with all eight user uniforms and three attribute pointers set.
struct Scene {
    GLProgram* program;
    GLProgramState* state;
    GLuint texture = 0;
    Mat4 model;
    float vertices[4 * 9] = {};
    // Locations looked up once, so the peer pays only for its GL calls.
    GLint mvp = -1, uModel = -1, uTint = -1, uOffset = -1, uTexture = -1, uAlpha = -1, uGlow = -1, uMode = -1,
          uOutline = -1;

    explicit Scene(float tint) {
        ensureHiddenContext();
        program = GLProgram::createWithByteArrays(kVertex, kFragment);
        if (!program) {
            std::fprintf(stderr, "bench program does not build\n");
            std::exit(1);
        }
        program->retain();
        glGenTextures(1, &texture);
        state = GLProgramState::create(program);
        state->retain();
        Mat4::createTranslation(1, 2, 3, &model);
        state->setUniformMat4("u_model", model);
        state->setUniformVec4("u_tint", Vec4(tint, 1, 1, 1));
        state->setUniformVec2("u_offset", Vec2(0.5f, 0.25f));
        state->setUniformTexture("u_texture", texture);
        state->setUniformFloat("u_alpha", 0.75f);
        state->setUniformVec3("u_glow", Vec3(0.1f, 0.2f, 0.3f));
        state->setUniformInt("u_mode", 1);
        state->setUniformVec4("u_outline", Vec4(0, 0, 0, 1));
        const GLsizei stride = 9 * sizeof(float);
        state->setVertexAttribPointer(GLProgram::ATTRIBUTE_NAME_POSITION, 3, GL_FLOAT, GL_FALSE, stride, vertices);
        state->setVertexAttribPointer(GLProgram::ATTRIBUTE_NAME_COLOR, 4, GL_FLOAT, GL_FALSE, stride, vertices + 3);
        state->setVertexAttribPointer(GLProgram::ATTRIBUTE_NAME_TEX_COORD, 2, GL_FLOAT, GL_FALSE, stride, vertices + 7);
        mvp = program->getBuiltinUniformLocation(GLProgram::UNIFORM_MVP_MATRIX);
        uModel = program->getUniformLocation("u_model");
        uTint = program->getUniformLocation("u_tint");
        uOffset = program->getUniformLocation("u_offset");
        uTexture = program->getUniformLocation("u_texture");
        uAlpha = program->getUniformLocation("u_alpha");
        uGlow = program->getUniformLocation("u_glow");
        uMode = program->getUniformLocation("u_mode");
        uOutline = program->getUniformLocation("u_outline");
        if (state->getUniformCount() != 8 || state->getVertexAttribCount() != 3) {
            std::fprintf(stderr, "expected 8 uniforms and 3 attributes, got %zu and %zu\n", state->getUniformCount(),
                         state->getVertexAttribCount());
            std::exit(1);
        }
    }
};

void BM_ApplyState_Same(benchmark::State& run) {
    Scene scene(1.0f);
    Mat4 modelView;
    for (auto _ : run) {
        scene.state->apply(modelView);
    }
    glFinish();
}
BENCHMARK(BM_ApplyState_Same)->Name("ApplyState/same");

void BM_ApplyState_Changing(benchmark::State& run) {
    Scene scene(1.0f);
    Mat4 modelView;
    float tint = 0.0f;
    for (auto _ : run) {
        tint += 1.0f;
        scene.state->setUniformVec4("u_tint", Vec4(tint, 1, 1, 1));
        scene.state->apply(modelView);
    }
    glFinish();
}
BENCHMARK(BM_ApplyState_Changing)->Name("ApplyState/changing");

void BM_ApplyState_Switching(benchmark::State& run) {
    Scene first(1.0f);
    Scene second(0.5f);
    Mat4 modelView;
    bool flip = false;
    for (auto _ : run) {
        (flip ? second : first).state->apply(modelView);
        flip = !flip;
    }
    glFinish();
}
BENCHMARK(BM_ApplyState_Switching)->Name("ApplyState/switching");

// The peer: every call issued, nothing cached (what a draw costs without the
// state cache and the per-location value cache).
void plainApply(const Scene& scene, const Mat4& modelView) {
    const GLuint p = scene.program->getProgram();
    glUseProgram(p);
    Mat4 mvp;  // the projection times the model view, as the state's own path computes it
    Mat4::multiply(Mat4::IDENTITY, modelView, &mvp);
    glUniformMatrix4fv(scene.mvp, 1, GL_FALSE, mvp.m);
    for (GLuint i = 0; i < 3; ++i) {
        glEnableVertexAttribArray(i);
    }
    const GLsizei stride = 9 * sizeof(float);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, scene.vertices);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, scene.vertices + 3);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, scene.vertices + 7);
    glUniformMatrix4fv(scene.uModel, 1, GL_FALSE, scene.model.m);
    glUniform4f(scene.uTint, 1, 1, 1, 1);
    glUniform2f(scene.uOffset, 0.5f, 0.25f);
    glUniform1i(scene.uTexture, 4);
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, scene.texture);
    glUniform1f(scene.uAlpha, 0.75f);
    glUniform3f(scene.uGlow, 0.1f, 0.2f, 0.3f);
    glUniform1i(scene.uMode, 1);
    glUniform4f(scene.uOutline, 0, 0, 0, 1);
}

void BM_PlainGL_Same(benchmark::State& run) {
    Scene scene(1.0f);
    Mat4 modelView;
    for (auto _ : run) {
        plainApply(scene, modelView);
    }
    glFinish();
    GL::invalidateStateCache();
}
BENCHMARK(BM_PlainGL_Same)->Name("PlainGL/same");

void BM_PlainGL_Switching(benchmark::State& run) {
    Scene first(1.0f);
    Scene second(0.5f);
    Mat4 modelView;
    bool flip = false;
    for (auto _ : run) {
        plainApply(flip ? second : first, modelView);
        flip = !flip;
    }
    glFinish();
    GL::invalidateStateCache();
}
BENCHMARK(BM_PlainGL_Switching)->Name("PlainGL/switching");

}  // namespace

BENCHMARK_MAIN();

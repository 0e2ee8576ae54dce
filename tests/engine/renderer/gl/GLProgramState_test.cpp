/*
 * Checks how a program state stores uniform values, sampler units and vertex attributes, and how
 * it hands them to GL. Tests of values and attributes set them on a state, call apply or one of
 * its halves, and read the result back from GL, so they compare what GL holds and not just what
 * the state reports. Later tests cover cloning, auto bindings, the shared state cache, programs
 * for textures with separate alpha, and states built from shader files. The fixture builds a
 * program and texture names before each test and destroys both caches after it, so cached objects
 * do not reach the next test.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/renderer/gl/GLLayerTest.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/gl/GLProgram.h"
#include "renderer/gl/GLProgramCache.h"
#include "renderer/gl/GLProgramState.h"
#include "renderer/gl/GLTexture.h"
#include "renderer/gl/ProgramStateCache.h"
#include "support/ScratchFolder.h"

namespace stage2d {
namespace {

using test::glInteger;

// Each attribute feeds an output, because a linker may drop an attribute that nothing reads. The
// tests rely on finding three of them, at locations 0, 1 and 2.
const char* const kVertex = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;
varying vec4 v;
void main() { v = a_color + vec4(a_texCoord, 0.0, 0.0); gl_Position = a_position; }
)";

// A user uniform of every kind a state stores.
const char* const kFragment = R"(
uniform int u_int;
uniform float u_float;
uniform vec2 u_vec2;
uniform vec3 u_vec3;
uniform vec4 u_vec4;
uniform mat4 u_mat4;
uniform float u_floats[3];
uniform vec2 u_vec2s[2];
uniform vec3 u_vec3s[2];
uniform vec4 u_vec4s[2];
uniform sampler2D u_tex;
uniform sampler2D u_mask;
uniform samplerCube u_cube;
varying vec4 v;
void main() {
    vec4 sum = vec4(float(u_int) + u_float + u_floats[0] + u_floats[1] + u_floats[2]);
    sum += vec4(u_vec2, u_vec2s[0] + u_vec2s[1]) + vec4(u_vec3 + u_vec3s[0] + u_vec3s[1], 0.0);
    sum += u_vec4 + u_vec4s[0] + u_vec4s[1] + u_mat4 * v;
    sum += texture2D(u_tex, v.xy) + texture2D(u_mask, v.xy) + textureCube(u_cube, v.xyz);
    gl_FragColor = sum;
}
)";

// A texture whose two GL names a test sets by hand. An alpha of 0 means there is no separate alpha
// texture.
struct NamedTexture : GLTexture {
    GLuint name = 0;
    GLuint alpha = 0;
    GLuint getName() const override { return name; }
    GLuint getAlphaTextureName() const override { return alpha; }
};

// The count must cover the components of the named uniform, since GL writes as many floats as the
// uniform has: 16 for a mat4, 3 for a vec3. One array element is read by a name such as
// "u_floats[2]".
std::vector<GLfloat> floatsAt(GLuint program, const char* name, int count) {
    std::vector<GLfloat> values(static_cast<std::size_t>(count));
    glGetUniformfv(program, glGetUniformLocation(program, name), values.data());
    return values;
}

// The value starts at -1 because a failed query leaves it untouched, so a missing uniform cannot
// pass for one that holds 0.
GLint intAt(GLuint program, const char* name) {
    GLint value = -1;
    glGetUniformiv(program, glGetUniformLocation(program, name), &value);
    return value;
}

// A binding query answers for the active unit only, so the unit is selected first. Unit 0 is
// active on return, whichever unit was active before.
GLint textureOnUnit(GLenum target, GLenum binding, GLuint unit) {
    glActiveTexture(GL_TEXTURE0 + unit);
    const GLint name = glInteger(binding);
    glActiveTexture(GL_TEXTURE0);
    return name;
}

// Tests share one program and must not keep states past their end: the pool and the caches let go
// of their objects before the base fixture is torn down.
class GLProgramStateTest : public test::GLLayerTest {
protected:
    void SetUp() override {
        GLLayerTest::SetUp();
        _program = GLProgram::createWithByteArrays(kVertex, kFragment);
        ASSERT_NE(_program, nullptr);
        glGenTextures(3, _textures);
        // A generated name becomes a texture object of a fixed kind when it is first bound. This
        // bind makes the third name a cube map, while the first two stay open until a test binds
        // them as 2D textures.
        glBindTexture(GL_TEXTURE_CUBE_MAP, _textures[2]);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    void TearDown() override {
        // The pool goes first, then the state cache, then the program cache, so holders of
        // programs let go before the cache that shares them. The textures need GL too, so the base
        // teardown comes last.
        _pool.clear();
        ProgramStateCache::destroyInstance();
        GLProgramCache::destroyInstance();
        glDeleteTextures(3, _textures);
        GLLayerTest::TearDown();
    }

    AutoreleasePool _pool;
    GLProgram* _program = nullptr;
    // The first two names serve as 2D textures and the last one as a cube map.
    GLuint _textures[3] = {};
};

// Values are set by name or by location, sent with apply, and read back from GL one kind at a
// time.
TEST_F(GLProgramStateTest, EveryKindOfUniformValueReachesGLOnApply) {
    GLProgramState* state = GLProgramState::create(_program);
    ASSERT_NE(state, nullptr);
    // An array counts as one uniform, whatever its length: six single values, four arrays and
    // three samplers give 13.
    EXPECT_EQ(state->getUniformCount(), 13u);
    EXPECT_EQ(state->getVertexAttribCount(), 3u);

    // These arrays stay in scope to the end of the test because the state keeps pointers to them.
    // The later applyUniforms calls read them again.
    const float floats[3] = {1, 2, 3};
    const Vec2 vec2s[2] = {{1, 2}, {3, 4}};
    const Vec3 vec3s[2] = {{1, 2, 3}, {4, 5, 6}};
    const Vec4 vec4s[2] = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    Mat4 matrix;
    Mat4::createTranslation(7, 8, 9, &matrix);
    state->setUniformInt("u_int", 42);
    state->setUniformFloat("u_float", 0.5f);
    state->setUniformVec2("u_vec2", Vec2(1, 2));
    state->setUniformVec3(_program->getUniformLocation("u_vec3"), Vec3(3, 4, 5));
    state->setUniformVec4("u_vec4", Vec4(6, 7, 8, 9));
    state->setUniformMat4("u_mat4", matrix);
    state->setUniformFloatv("u_floats", 3, floats);
    state->setUniformVec2v("u_vec2s", 2, vec2s);
    state->setUniformVec3v("u_vec3s", 2, vec3s);
    state->setUniformVec4v("u_vec4s", 2, vec4s);
    // Units follow the order in which samplers first receive a texture, not the order of
    // declaration. u_mask is declared before u_cube but gets nothing here, so u_cube takes the
    // unit right after u_tex.
    state->setUniformTexture("u_tex", _textures[0]);
    state->setUniformTexture("u_cube", _textures[2]);
    state->setUniformFloat("u_not_there", 1.0f);
    EXPECT_EQ(state->getUniformCount(), 13u) << "an unknown name creates no entry";
    // Linking sets uniforms to 0, so reading 0 and not 42 proves that the value is still waiting
    // in the state.
    EXPECT_EQ(intAt(_program->getProgram(), "u_int"), 0) << "setting touches no GL";

    state->apply(Mat4::IDENTITY);
    const GLuint p = _program->getProgram();
    EXPECT_EQ(glInteger(GL_CURRENT_PROGRAM), static_cast<GLint>(p));
    EXPECT_EQ(intAt(p, "u_int"), 42);
    EXPECT_EQ(floatsAt(p, "u_float", 1), (std::vector<GLfloat>{0.5f}));
    EXPECT_EQ(floatsAt(p, "u_vec2", 2), (std::vector<GLfloat>{1, 2}));
    EXPECT_EQ(floatsAt(p, "u_vec3", 3), (std::vector<GLfloat>{3, 4, 5}));
    EXPECT_EQ(floatsAt(p, "u_vec4", 4), (std::vector<GLfloat>{6, 7, 8, 9}));
    EXPECT_EQ(floatsAt(p, "u_mat4", 16), std::vector<GLfloat>(matrix.m, matrix.m + 16));
    // The last element of each array is read, which shows that the whole length was sent and not
    // only the first element.
    EXPECT_EQ(floatsAt(p, "u_floats[2]", 1), (std::vector<GLfloat>{3}));
    EXPECT_EQ(floatsAt(p, "u_vec2s[1]", 2), (std::vector<GLfloat>{3, 4}));
    EXPECT_EQ(floatsAt(p, "u_vec3s[1]", 3), (std::vector<GLfloat>{4, 5, 6}));
    EXPECT_EQ(floatsAt(p, "u_vec4s[1]", 4), (std::vector<GLfloat>{5, 6, 7, 8}));
    const int texUnit = state->getTextureUnit("u_tex");
    const int cubeUnit = state->getTextureUnit("u_cube");
    EXPECT_EQ(texUnit, 4) << "units 0 to 3 belong to the built-in samplers";
    EXPECT_EQ(cubeUnit, 5);
    EXPECT_EQ(intAt(p, "u_tex"), texUnit);
    EXPECT_EQ(intAt(p, "u_cube"), cubeUnit);
    EXPECT_EQ(textureOnUnit(GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D, 4), static_cast<GLint>(_textures[0]));
    EXPECT_EQ(textureOnUnit(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_BINDING_CUBE_MAP, 5), static_cast<GLint>(_textures[2]));
    EXPECT_TRUE(test::noGLError());

    // A pointer kind reads the caller's array at apply time.
    float live[3] = {10, 20, 30};
    state->setUniformFloatv("u_floats", 3, live);
    // The array changes after it was handed over. Reading 25 and not 20 shows that the state took
    // no copy.
    live[1] = 25;
    state->applyUniforms();
    EXPECT_EQ(floatsAt(p, "u_floats[1]", 1), (std::vector<GLfloat>{25}));

    // A function kind is called with the program and the uniform's record.
    int calls = 0;
    // The callback takes the place of the 0.5 stored for the same uniform. It must send the value
    // itself, here 8, through the setter of the program.
    state->setUniformCallback("u_float", [&](GLProgram* program, UniformInfo* info) {
        ++calls;
        EXPECT_EQ(program, _program);
        EXPECT_EQ(info->name, "u_float");
        program->setUniformLocationWith1f(info->location, 8.0f);
    });
    state->applyUniforms();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(floatsAt(p, "u_float", 1), (std::vector<GLfloat>{8.0f}));
}

// A sampler uniform is 0 after linking, so an unset u_tex samples unit 0. If apply bound an empty
// texture for it, the binding made by other code would be lost.
TEST_F(GLProgramStateTest, ASamplerNeverGivenATextureLeavesItsUnitAlone) {
    // The draw relies on a texture bound on unit 0 by someone else.
    GL::bindTexture2DN(0, _textures[1]);
    GLProgramState* state = GLProgramState::create(_program);
    state->apply(Mat4::IDENTITY);
    EXPECT_EQ(textureOnUnit(GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D, 0), static_cast<GLint>(_textures[1]));
    // A unit of -1 means that none has been assigned, because no texture was ever set for this
    // sampler.
    EXPECT_EQ(state->getTextureUnit("u_tex"), -1);
    EXPECT_FALSE(state->getUniformValue("u_tex")->hasTexture());
}

// Follows the reference counts as textures are set, replaced and dropped, and the units as the
// state moves to another program.
TEST_F(GLProgramStateTest, SamplersKeepTheirUnitsAndTextureObjectsAreHeld) {
    GLProgramState* state = GLProgramState::create(_program);
    // Each object starts with a count of 1, owned by the test. A count of 2 therefore means that
    // the state holds it as well.
    auto* first = new NamedTexture();
    auto* second = new NamedTexture();
    first->name = _textures[0];
    second->name = _textures[1];

    state->setUniformTexture("u_tex", first);
    EXPECT_EQ(first->getReferenceCount(), 2u);
    state->setUniformTexture("u_tex", second);
    EXPECT_EQ(first->getReferenceCount(), 1u) << "the replaced texture is released";
    EXPECT_EQ(second->getReferenceCount(), 2u);
    EXPECT_EQ(state->getTextureUnit("u_tex"), 4) << "same sampler, same unit";
    // Setting by location must assign units just as setting by name does. u_tex keeps 4 although
    // its texture was replaced, so the next sampler gets 5.
    state->setUniformTexture(_program->getUniformLocation("u_mask"), first);
    EXPECT_EQ(state->getTextureUnit("u_mask"), 5);

    state->apply(Mat4::IDENTITY);
    EXPECT_EQ(textureOnUnit(GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D, 4), static_cast<GLint>(_textures[1]));
    EXPECT_EQ(textureOnUnit(GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D, 5), static_cast<GLint>(_textures[0]));

    // A bare name lets go of the object.
    state->setUniformTexture("u_tex", _textures[2]);
    // The state held the only reference besides the test's own, so the count falls from 2 to 1. No
    // apply follows while this cube map name is set, so GL never sees it bound as a 2D texture.
    EXPECT_EQ(second->getReferenceCount(), 1u);
    EXPECT_EQ(state->getUniformValue("u_tex")->getTextureName(), _textures[2]);

    // Another program: names seen before keep their units, new samplers start at 1.
    GLProgram* other = GLProgram::createWithByteArrays(
        kVertex,
        "uniform sampler2D u_tex; uniform sampler2D u_detail; varying vec4 v;"
        "void main() { gl_FragColor = texture2D(u_tex, v.xy) + texture2D(u_detail, v.xy); }");
    ASSERT_NE(other, nullptr);
    state->setGLProgram(other);
    // The first texture was still held through u_mask of the old program. Changing programs drops
    // that value, and with it the reference.
    EXPECT_EQ(first->getReferenceCount(), 1u) << "the old program's values are gone";
    EXPECT_EQ(state->getGLProgram(), other);
    state->setUniformTexture("u_detail", first);
    state->setUniformTexture("u_tex", second);
    // u_detail is new to this state and takes 1. u_tex was given 4 under the old program and gets
    // it back, even though it is set second here.
    EXPECT_EQ(state->getTextureUnit("u_detail"), 1);
    EXPECT_EQ(state->getTextureUnit("u_tex"), 4);

    // The state still holds both textures, so these calls give up only the test's own references.
    // Both objects live on until the state lets go of them.
    first->release();
    second->release();
}

// Attribute settings are held in the state and reach GL in applyAttributes. The flags are a bit
// mask in which bit n stands for attribute location n.
TEST_F(GLProgramStateTest, AttributesGetPointersAndTheirEnableMask) {
    GLProgramState* state = GLProgramState::create(_program);
    // No pointers: applying attributes does nothing at all.
    state->applyAttributes();
    EXPECT_EQ(GL::stateCacheCounters().vertexAttribToggle, 0u);
    EXPECT_EQ(state->getVertexAttribsFlags(), 0u);

    // GL keeps the address of a client array and not its contents, so zeros are enough. Separate
    // arrays let the address read back tell which pointer was set.
    static const GLfloat positions[8] = {};
    static const GLfloat coordinates[8] = {};
    state->setVertexAttribPointer("a_position", 2, GL_FLOAT, GL_FALSE, 0, positions);
    state->setVertexAttribPointer("a_texCoord", 2, GL_FLOAT, GL_TRUE, 8, coordinates);
    state->setVertexAttribPointer("a_missing", 2, GL_FLOAT, GL_FALSE, 0, positions);
    // Locations 0 and 2 give 1 + 4 = 0b101. The unknown name adds no bit.
    EXPECT_EQ(state->getVertexAttribsFlags(), 0b101u);

    auto pointerOf = [](GLuint index) {
        void* pointer = nullptr;
        glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        return pointer;
    };
    auto enabled = [](GLuint index) {
        GLint value = 0;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        return value != 0;
    };
    state->applyAttributes(true);
    EXPECT_TRUE(enabled(0));
    EXPECT_FALSE(enabled(1));
    EXPECT_TRUE(enabled(2));
    EXPECT_EQ(pointerOf(0), positions);
    EXPECT_EQ(pointerOf(2), coordinates);
    // Location 2 was set with normalizing on and a stride of 8 bytes, so neither matches the GL
    // default and a dropped argument would show.
    GLint normalized = 0, stride = 0;
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
    glGetVertexAttribiv(2, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &stride);
    EXPECT_EQ(normalized, GL_TRUE);
    EXPECT_EQ(stride, 8);

    // Without the flags: pointers again, enabled arrays as they were.
    GL::enableVertexAttribs(1);
    static const GLfloat moved[8] = {};
    state->setVertexAttribPointer("a_texCoord", 2, GL_FLOAT, GL_FALSE, 0, moved);
    state->applyAttributes(false);
    EXPECT_FALSE(enabled(2));
    EXPECT_EQ(pointerOf(2), moved);

    int calls = 0;
    // A callback counts as a setting too, so location 1 joins the mask: 0b101 becomes 0b111.
    state->setVertexAttribCallback("a_color", [&](VertexAttribInfo* info) {
        ++calls;
        EXPECT_EQ(info->index, 1u);
    });
    EXPECT_EQ(state->getVertexAttribsFlags(), 0b111u);
    state->applyAttributes();
    EXPECT_EQ(calls, 1);
    // Turns the arrays off again, since they point at client memory that later draws should not
    // read.
    GL::enableVertexAttribs(0);
}

// Goes all the way to a pixel: the state supplies the program, its attributes and its uniforms,
// and the draw call adds nothing else.
TEST_F(GLProgramStateTest, AnAppliedStateDraws) {
    test::OffscreenTarget target(4, 4);
    // The target starts as transparent black, so a green pixel can only come from the draw.
    // Blending with one and zero replaces the target color and does not mix with it.
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    GL::blendFunc(GL_ONE, GL_ZERO);
    GLProgramState* state = GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_U_COLOR);
    ASSERT_NE(state, nullptr);
    // Corners of a square from -1 to 1 on both axes, in an order that a triangle fan can fill. A
    // stride of 0 means the pairs are tightly packed.
    static const GLfloat quad[] = {-1, -1, 1, -1, 1, 1, -1, 1};
    state->setVertexAttribPointer(GLProgram::ATTRIBUTE_NAME_POSITION, 2, GL_FLOAT, GL_FALSE, 0, quad);
    state->setUniformVec4("u_color", Vec4(0, 1, 0, 1));
    state->setUniformFloat("u_pointSize", 1);
    state->apply(Mat4::IDENTITY);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    EXPECT_EQ(test::OffscreenTarget::pixel(2, 2), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    GL::enableVertexAttribs(0);
}

// A clone takes over values, units and auto bindings but has no node, so its bindings are resolved
// only when it is given one.
TEST_F(GLProgramStateTest, ClonesCopyValuesButNotTheNodeAndResolveBindingsAgain) {
    // Existing is enough to be asked: the test registers these objects nowhere else. Returning
    // false passes the request on to the next resolver, and each request is recorded as text, such
    // as "u_vec4=SCENE_COLOR@node".
    struct Recorder : GLProgramState::AutoBindingResolver {
        std::vector<std::string> seen;
        bool handles = true;
        bool resolveAutoBinding(GLProgramState*, Node* node, const std::string& uniform,
                                const std::string& binding) override {
            seen.push_back(uniform + "=" + binding + (node ? "@node" : "@none"));
            return handles;
        }
    };
    auto first = std::make_unique<Recorder>();
    auto second = std::make_unique<Recorder>();
    // With the first resolver declining, a record in the second one shows that the search goes on
    // and in which order.
    first->handles = false;

    GLProgramState* state = GLProgramState::create(_program);
    state->setUniformFloat("u_float", 3);
    state->setUniformTexture("u_tex", _textures[0]);
    state->setParameterAutoBinding("u_vec4", "SCENE_COLOR");
    EXPECT_TRUE(second->seen.empty()) << "no node bound yet";
    Node* node = reinterpret_cast<Node*>(state);  // any address: the state never dereferences it
    state->setNodeBinding(node);
    EXPECT_EQ(first->seen, (std::vector<std::string>{"u_vec4=SCENE_COLOR@node"}));
    EXPECT_EQ(second->seen, (std::vector<std::string>{"u_vec4=SCENE_COLOR@node"})) << "asked after the first declined";

    GLProgramState* copy = state->clone();
    EXPECT_EQ(copy->getNodeBinding(), nullptr);
    EXPECT_EQ(copy->getGLProgram(), _program);
    // The unit counter is copied along with the units: u_tex keeps 4, and the next sampler of the
    // copy gets 5 and not 4 again.
    EXPECT_EQ(copy->getTextureUnit("u_tex"), 4);
    copy->setUniformTexture("u_mask", _textures[1]);
    EXPECT_EQ(copy->getTextureUnit("u_mask"), 5);
    EXPECT_EQ(state->getTextureUnit("u_mask"), -1) << "the copy's units are its own";
    copy->apply(Mat4::IDENTITY);
    EXPECT_EQ(floatsAt(_program->getProgram(), "u_float", 1), (std::vector<GLfloat>{3}));

    // Cleared so that only requests made for the copy are counted. The original already left the
    // same text here.
    second->seen.clear();
    copy->setNodeBinding(node);
    EXPECT_EQ(second->seen, (std::vector<std::string>{"u_vec4=SCENE_COLOR@node"}));
    second.reset();
    first->seen.clear();
    // The copy has a node by now, so a new binding is resolved at once and needs no further
    // setNodeBinding call.
    copy->setParameterAutoBinding("u_vec4", "OTHER");
    EXPECT_EQ(first->seen, (std::vector<std::string>{"u_vec4=OTHER@node"})) << "a destroyed resolver is gone";
}

// A cached state counts as unused when the cache holds its only reference. The test keeps one
// state alive with retain and lets the other be dropped.
TEST_F(GLProgramStateTest, TheCacheSharesOneStatePerProgramAndDropsOnlyUnusedOnes) {
    GLProgramCache* programs = GLProgramCache::getInstance();
    GLProgramState* shared = GLProgramState::getOrCreateWithGLProgram(_program);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgram(_program), shared);
    EXPECT_EQ(shared->getReferenceCount(), 1u) << "only the cache holds it";

    GLProgramState* sprite =
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getGLProgram(), programs->getGLProgram(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP));
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName("NoSuchProgram"), nullptr);

    sprite->retain();  // a node holds the sprite state
    ProgramStateCache* cache = ProgramStateCache::getInstance();
    EXPECT_EQ(cache->size(), 2u);
    // The id is saved because the state is about to be destroyed. Comparing addresses would prove
    // nothing, since a new state may be placed at the old one.
    const unsigned sharedId = shared->_ID;
    cache->removeUnusedProgramStates();
    // The sprite state has a count of 2 and stays, while the shared one has a count of 1 and goes.
    EXPECT_EQ(cache->size(), 1u);
    EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP),
              sprite);
    EXPECT_NE(GLProgramState::getOrCreateWithGLProgram(_program)->_ID, sharedId) << "dropped, so made anew";
    sprite->release();

    // The next lookup creates a new cache, which holds only the one state requested after this
    // point.
    ProgramStateCache::destroyInstance();
    GLProgramState* fresh =
        GLProgramState::getOrCreateWithGLProgramName(GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP);
    EXPECT_EQ(ProgramStateCache::getInstance()->size(), 1u);
    EXPECT_EQ(fresh->getReferenceCount(), 1u);
}

TEST_F(GLProgramStateTest, TexturesWithASeparateAlphaSwitchToTheTwoTexturePrograms) {
    GLProgramCache* programs = GLProgramCache::getInstance();
    NamedTexture plain;
    NamedTexture split;
    plain.retain();
    split.retain();  // on the stack: never let a release reach zero
    // Only the fact that an alpha name is present matters here. Nothing is drawn or bound, so 9
    // need not name a real texture.
    split.alpha = 9;
    struct Case {
        const char* key;
        const char* withAlpha;
    };
    // The last row has no version with a second texture, so its own program must come back even
    // for a split texture. A plain texture and a null one both select the program of the key
    // itself.
    for (const Case& c : {Case{"ShaderPositionTextureColor", "#ShaderETC1ASPositionTextureColor"},
                          Case{"ShaderPositionTextureColor_noMVP", "#ShaderETC1ASPositionTextureColor_noMVP"},
                          Case{"ShaderUIGrayScale", "#ShaderETC1ASPositionTextureGray_noMVP"},
                          Case{"ShaderPositionColor", "ShaderPositionColor"}}) {
        EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName(c.key, &split)->getGLProgram(),
                  programs->getGLProgram(c.withAlpha))
            << c.key;
        EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName(c.key, &plain)->getGLProgram(),
                  programs->getGLProgram(c.key))
            << c.key;
        EXPECT_EQ(GLProgramState::getOrCreateWithGLProgramName(c.key, nullptr)->getGLProgram(),
                  programs->getGLProgram(c.key))
            << c.key;
    }
}

// The program is shared between calls with the same files and defines, while each call returns a
// state of its own, so values set on one do not show in the other.
TEST_F(GLProgramStateTest, ShaderFilesCompileOnceAndGivePrivateStates) {
    const test::ScratchFolder scratch;
    const std::filesystem::path& folder = scratch.path();
    const std::string vertex = (folder / "shader.vsh").string();
    const std::string fragment = (folder / "shader.fsh").string();
    // Each stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the shaders are read.
    std::ofstream(vertex) << kVertex;
    std::ofstream(fragment) << "#ifndef TINT\n#error no tint\n#endif\nvoid main() { gl_FragColor = vec4(TINT); }\n";

    GLProgramState* first = GLProgramState::getOrCreateWithShaders(vertex, fragment, "TINT 0.5");
    GLProgramState* second = GLProgramState::getOrCreateWithShaders(vertex, fragment, "TINT 0.5");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getGLProgram(), second->getGLProgram());
    // The cache key joins both paths and the defines with plus signs, so the same files with other
    // defines make another program.
    EXPECT_EQ(GLProgramCache::getInstance()->getGLProgram(vertex + "+" + fragment + "+TINT 0.5"),
              first->getGLProgram());

    // Without TINT the fragment stage stops at its #error line, so no program is built and no
    // state is returned.
    EXPECT_EQ(GLProgramState::getOrCreateWithShaders(vertex, fragment, ""), nullptr);
    EXPECT_EQ(GLProgramCache::getInstance()->getGLProgram(vertex + "+" + fragment + "+"), nullptr)
        << "a program that cannot be built is not stored";
}

}  // namespace
}  // namespace stage2d

/*
 * Builds cube textures from six image files and reads them back through GL, to check that each
 * file lands on the face of its position with the format its pixels call for. One helper writes
 * the faces and fills the path list, another passes that list on in the same order, and both tests
 * go through the pair. The second test swaps a single path for a bad one and expects no cube at
 * all.
 */
#include <png.h>

#include "engine/renderer/texture/TextureTestSupport.h"
#include "foundation/base/AutoreleasePool.h"
#include "renderer/texture/TextureCube.h"

namespace {

using namespace stage2d;
using namespace image_test;
using texture_test::TextureTest;

struct CubeFiles {
    formats_test::TempDir dir;
    std::array<std::string, 6> paths;
};

// Six one-pixel faces; face i has red = 40 x i, so the order shows.
void writeFaces(CubeFiles& files, bool jpeg) {
    // File names that sort in the opposite order to the faces.
    const char* names[6] = {"f", "e", "d", "c", "b", "a"};
    for (int i = 0; i < 6; ++i) {
        // Red runs from 0 to 200, so it fits a byte, and neighbouring faces differ by far more
        // than the JPEG tolerance used when reading back.
        const uint8_t red = uint8_t(40 * i);
        // JPEG is lossy and codes 8 x 8 blocks; a face that is one flat block comes back nearly
        // unchanged.
        const Bytes bytes = jpeg ? jpegBytes(8, 8, 3,
                                             [&] {
                                                 Bytes b;
                                                 for (int p = 0; p < 64; ++p) b.insert(b.end(), {red, 100, 200});
                                                 return b;
                                             }())
                                 : pngBytes(1, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, {red, 100, 200, 255});
        // If the paths were sorted on the way, face 0 would load "a" and read red 200 instead of
        // 0.
        files.paths[i] = files.dir.write(std::string(names[i]) + (jpeg ? ".jpg" : ".png"), bytes);
    }
}

TextureCube* cubeOf(const CubeFiles& f) {
    return TextureCube::create(f.paths[0], f.paths[1], f.paths[2], f.paths[3], f.paths[4], f.paths[5]);
}

TEST_F(TextureTest, CubeFacesUploadInOrderWithTheirLayout) {
    for (bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg ? "RGB JPEG faces" : "RGBA PNG faces");
        CubeFiles files;
        writeFaces(files, jpeg);
        AutoreleasePool pool;
        TextureCube* cube = cubeOf(files);
        ASSERT_NE(cube, nullptr);
        ASSERT_NE(cube->getName(), 0u);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube->getName());
        for (int i = 0; i < 6; ++i) {
            // The six face targets are consecutive GL constants, so adding i steps through them
            // from positive X.
            const GLenum face = GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i);
            GLint internalFormat = 0, width = 0;
            glGetTexLevelParameteriv(face, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
            glGetTexLevelParameteriv(face, 0, GL_TEXTURE_WIDTH, &width);
            EXPECT_EQ(width, jpeg ? 8 : 1);
            // A driver may report either the unsized or the sized name of the format.
            if (jpeg) {
                EXPECT_TRUE(internalFormat == GL_RGB || internalFormat == GL_RGB8) << std::hex << internalFormat;
            } else {
                EXPECT_TRUE(internalFormat == GL_RGBA || internalFormat == GL_RGBA8) << std::hex << internalFormat;
            }
            std::vector<uint8_t> pixels(size_t(width) * width * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(face, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            EXPECT_NEAR(pixels[0], 40 * i, jpeg ? 4 : 0) << "face " << i;
        }
        // The raw binds above bypass the engine's record of GL state, so it is dropped before the
        // cube binds anything itself. Binding 0 here also lets the check below show that
        // setTexParameters leaves no cube bound.
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        GL::invalidateStateCache();

        cube->setTexParameters({GL_NEAREST, GL_NEAREST, GL_REPEAT, GL_REPEAT});
        // Starts at -1 so that a query that wrote nothing could not pass for "nothing bound".
        GLint bound = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &bound);
        EXPECT_EQ(bound, 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, cube->getName());
        GLint minFilter = 0;
        glGetTexParameteriv(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, &minFilter);
        EXPECT_EQ(minFilter, GL_NEAREST);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        GL::invalidateStateCache();

        const GLuint before = cube->getName();
        EXPECT_TRUE(cube->reloadTexture());
        EXPECT_NE(cube->getName(), 0u);
        // GL may hand a freed name out again, so an equal name passes; this fails only when the
        // cube has a new name and the old texture still exists.
        EXPECT_FALSE(glIsTexture(before) && before != cube->getName());
    }
}

TEST_F(TextureTest, ACubeWithABadFaceIsRefused) {
    CubeFiles files;
    writeFaces(files, false);
    struct Case {
        const char* name;
        Bytes face;  // empty: the file is missing
    } cases[] = {
        {"missing face", {}},
        {"undecodable face", {1, 2, 3, 4, 5}},
        {"I8 face", pngBytes(4, 4, PNG_COLOR_TYPE_GRAY, 8, Bytes(16, 9))},
        {"grey+alpha face", pngBytes(4, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 8, Bytes(32, 9))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CubeFiles bad;
        bad.paths = files.paths;
        // Only face 3 changes, so the five good faces before and after it cannot be the cause of
        // the refusal.
        bad.paths[3] = c.face.empty() ? files.dir.file("missing.png") : bad.dir.write("bad.png", c.face);
        AutoreleasePool pool;
        EXPECT_EQ(cubeOf(bad), nullptr);
    }
}

}  // namespace

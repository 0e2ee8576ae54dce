#pragma once

// Shared by the text tests: the system fonts they use, a GL fixture for atlases
// (pages are real textures) and PNG fixtures written at test time.

#include <string>
#include <vector>

#include "support/GLContext.h"

namespace text_test {

inline const std::string kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kCjkFont = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

class TextGLTest : public stage2d::test::GLContextTest {
protected:
    void SetUp() override;
    void TearDown() override;
};

// Runs the end of a frame for the autorelease pool: objects handed to it are
// released now.
void drainPool();

// Writes a width x height RGBA PNG (opaque white) to `path`.
void writePng(const std::string& path, int width, int height);

// The pixels of a page texture: A8 pages give one byte a pixel, AI88 two.
std::vector<unsigned char> readPage(unsigned int textureName, bool twoBytes);

}  // namespace text_test

/*
 * Defines points, colours, shader names and unit vectors as inline variables, so the files that
 * include them share one object per constant. The colours are read from Color3B and follow it on a
 * rebuild. The numbers and strings are written out here, so a change to a current value has to be
 * repeated by hand.
 */
#pragma once
// Constants under their older names, copies of the current ones. Kept for old
// code; nothing in the engine reads them.

#include "foundation/base/Types.h"
#include "foundation/math/Rect.h"
#include "foundation/math/Vec2.h"
#include "foundation/math/Vec3.h"

namespace stage2d::deprecated {

// Const but not constexpr, so unlike the colours below these cannot be used in constant
// expressions.
inline const Vec2 kPointZero(0, 0);
inline const Size kSizeZero(0, 0);
inline const Rect kRectZero(0, 0, 0, 0);

inline constexpr Color3B kWhite = Color3B::WHITE;
inline constexpr Color3B kYellow = Color3B::YELLOW;
inline constexpr Color3B kBlue = Color3B::BLUE;
inline constexpr Color3B kGreen = Color3B::GREEN;
inline constexpr Color3B kRed = Color3B::RED;
inline constexpr Color3B kMagenta = Color3B::MAGENTA;
inline constexpr Color3B kBlack = Color3B::BLACK;
inline constexpr Color3B kOrange = Color3B::ORANGE;
inline constexpr Color3B kGray = Color3B::GRAY;

// These are the numeric values of GL_ONE and GL_ZERO, the pair Director::setAlphaBlending(false)
// sets: source * 1 + destination * 0 leaves just the source.
inline constexpr BlendFunc kBlendFuncDisable{1, 0};

// Compare these by content, not by pointer: an equal literal elsewhere may have another address.
inline constexpr const char* kShaderPositionTextureColor = "ShaderPositionTextureColor";
inline constexpr const char* kShaderPositionTextureColorAlphaTest = "ShaderPositionTextureColorAlphaTest";
inline constexpr const char* kShaderPositionColor = "ShaderPositionColor";
inline constexpr const char* kShaderPositionTexture = "ShaderPositionTexture";
// The string has an underscore before uColor that the constant's name lacks, so one cannot be
// derived from the other.
inline constexpr const char* kShaderPositionTextureUColor = "ShaderPositionTexture_uColor";
inline constexpr const char* kShaderPositionTextureA8Color = "ShaderPositionTextureA8Color";
inline constexpr const char* kShaderPositionUColor = "ShaderPosition_uColor";
inline constexpr const char* kShaderPositionLengthTextureColor = "ShaderPositionLengthTextureColor";

inline constexpr const char* kUniformPMatrix = "CC_PMatrix";
inline constexpr const char* kUniformMVMatrix = "CC_MVMatrix";
inline constexpr const char* kUniformMVPMatrix = "CC_MVPMatrix";
inline constexpr const char* kUniformTime = "CC_Time";
inline constexpr const char* kUniformSinTime = "CC_SinTime";
inline constexpr const char* kUniformCosTime = "CC_CosTime";
inline constexpr const char* kUniformRandom01 = "CC_Random01";
inline constexpr const char* kUniformSampler = "CC_Texture0";
// Lower case after the prefix, unlike the uniform names above; GLSL names are case-sensitive.
inline constexpr const char* kUniformAlphaTestValue = "CC_alpha_value";

inline constexpr const char* kAttributeColor = "a_color";
inline constexpr const char* kAttributePosition = "a_position";
inline constexpr const char* kAttributeTexCoord = "a_texCoord";

// Neg and Pos give the sign of the single non-zero component: NegZ is (0, 0, -1).
inline const Vec3 kVec3NegZ(0, 0, -1);
inline const Vec3 kVec3PosZ(0, 0, 1);
inline const Vec3 kVec3PosY(0, 1, 0);
inline const Vec3 kVec3NegY(0, -1, 0);
inline const Vec3 kVec3NegX(-1, 0, 0);
inline const Vec3 kVec3PosX(1, 0, 0);
inline const Vec3 kVec3Zero(0, 0, 0);

inline const Vec2 kVec2PosY(0, 1);
inline const Vec2 kVec2NegY(0, -1);
inline const Vec2 kVec2NegX(-1, 0);
inline const Vec2 kVec2PosX(1, 0);
inline const Vec2 kVec2Zero(0, 0);

}  // namespace stage2d::deprecated

/*
 * Supplies the table from which the built-in GL programs are made: a row joins a program name to a
 * vertex text, a fragment text and a lighting kind. Plain stages are single literals; the skinned
 * and lit ones are joined at static initialisation from shared pieces, and the table keeps
 * pointers into those strings. The two stages of a row meet only through varyings of the same
 * name, so one vertex text can serve several fragment texts if it writes each varying they read.
 * The lit texts take their shape from light-count macros and USE_NORMAL_MAPPING, which they test
 * but do not define.
 */
#include "renderer/gl/BuiltinShaders.h"

#include <string>

#include "renderer/gl/GLProgram.h"

// The GLSL texts of the built-in programs. None declares the engine's built-in
// uniforms (CC_MVPMatrix, CC_Texture0, ...): GLProgram compiles a header that
// does in front of every text.

namespace stage2d {
namespace {

// ---- vertex stages ---------------------------------------------------------

const char* const kPositionTextureColorVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

void main()
{
    gl_Position = CC_MVPMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// Vertices already in eye space: only the projection applies.
const char* const kPositionTextureColorNoMVPVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif

void main()
{
    gl_Position = CC_PMatrix * a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

// Has no texture coordinate, so it suits only fragment texts that read v_fragmentColor alone. The
// colour passes through as given, without being multiplied by its alpha.
const char* const kPositionColorVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif

void main()
{
    gl_Position = CC_MVPMatrix * a_position;
    v_fragmentColor = a_color;
}
)";

const char* const kPositionColorTextureAsPointsizeVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;

uniform float u_alpha;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif

void main()
{
    gl_Position = CC_MVPMatrix * a_position;
    gl_PointSize = a_texCoord.x;
    v_fragmentColor = vec4(a_color.rgb * a_color.a * u_alpha, a_color.a * u_alpha);
}
)";

// Writes no colour varying, so a fragment text paired with it must take its tint from a uniform or
// do without one.
const char* const kPositionTextureVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;

#ifdef GL_ES
varying mediump vec2 v_texCoord;
#else
varying vec2 v_texCoord;
#endif

void main()
{
    gl_Position = CC_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
}
)";

// The uniform colour is written to v_fragmentColor so that the plain vertex-colour fragment text
// can be reused; every vertex gets the same value, so interpolation leaves it constant. The size
// in u_pointSize matters only when points are drawn.
const char* const kPositionUColorVert = R"(
attribute vec4 a_position;
uniform vec4 u_color;
uniform float u_pointSize;

#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif

void main()
{
    gl_Position = CC_MVPMatrix * a_position;
    gl_PointSize = u_pointSize;
    v_fragmentColor = u_color;
}
)";

// The names a_texcoord and v_texcoord are spelt with a small c here, unlike in the other texts,
// and GLSL names are case-sensitive: the fragment text must spell the varying the same way, and an
// attribute bound as a_texCoord would not reach this one. The coordinate is an offset from a
// shape's centre, which the fragment text measures. The colour leaves premultiplied by its own
// alpha and by u_alpha.
const char* const kPositionColorLengthTextureVert = R"(
#ifdef GL_ES
attribute mediump vec4 a_position;
attribute mediump vec2 a_texcoord;
attribute mediump vec4 a_color;
varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
#else
attribute vec4 a_position;
attribute vec2 a_texcoord;
attribute vec4 a_color;
varying vec4 v_color;
varying vec2 v_texcoord;
#endif

uniform float u_alpha;

void main()
{
    v_color = vec4(a_color.rgb * a_color.a * u_alpha, a_color.a * u_alpha);
    v_texcoord = a_texcoord;
    gl_Position = CC_MVPMatrix * a_position;
}
)";

// The v coordinate is turned over, so 0.25 samples at 0.75; mesh data must therefore count v from
// the opposite edge to the one the sprite texts assume. The untextured 3D program uses this stage
// too and simply leaves TextureCoordOut unread.
const char* const k3DPositionTextureVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;

varying vec2 TextureCoordOut;

void main(void)
{
    gl_Position = CC_MVPMatrix * a_position;
    TextureCoordOut = a_texCoord;
    TextureCoordOut.y = 1.0 - TextureCoordOut.y;
}
)";

// Three palette rows per joint, blended by up to four weights; a weight is
// added only while every weight before it was above zero.
const char* const kSkinningFunctions = R"(
#define SKINNING_JOINT_COUNT 60

attribute vec4 a_blendWeight;
attribute vec4 a_blendIndex;

uniform vec4 u_matrixPalette[SKINNING_JOINT_COUNT * 3];

vec4 skinRow1;
vec4 skinRow2;
vec4 skinRow3;

void blendPalette()
{
    float blendWeight = a_blendWeight[0];
    int matrixIndex = int(a_blendIndex[0]) * 3;
    skinRow1 = u_matrixPalette[matrixIndex] * blendWeight;
    skinRow2 = u_matrixPalette[matrixIndex + 1] * blendWeight;
    skinRow3 = u_matrixPalette[matrixIndex + 2] * blendWeight;

    blendWeight = a_blendWeight[1];
    if (blendWeight > 0.0)
    {
        matrixIndex = int(a_blendIndex[1]) * 3;
        skinRow1 += u_matrixPalette[matrixIndex] * blendWeight;
        skinRow2 += u_matrixPalette[matrixIndex + 1] * blendWeight;
        skinRow3 += u_matrixPalette[matrixIndex + 2] * blendWeight;

        blendWeight = a_blendWeight[2];
        if (blendWeight > 0.0)
        {
            matrixIndex = int(a_blendIndex[2]) * 3;
            skinRow1 += u_matrixPalette[matrixIndex] * blendWeight;
            skinRow2 += u_matrixPalette[matrixIndex + 1] * blendWeight;
            skinRow3 += u_matrixPalette[matrixIndex + 2] * blendWeight;

            blendWeight = a_blendWeight[3];
            if (blendWeight > 0.0)
            {
                matrixIndex = int(a_blendIndex[3]) * 3;
                skinRow1 += u_matrixPalette[matrixIndex] * blendWeight;
                skinRow2 += u_matrixPalette[matrixIndex + 1] * blendWeight;
                skinRow3 += u_matrixPalette[matrixIndex + 2] * blendWeight;
            }
        }
    }
}

vec4 skinPoint(vec3 point)
{
    vec4 p = vec4(point, 1.0);
    return vec4(dot(p, skinRow1), dot(p, skinRow2), dot(p, skinRow3), 1.0);
}

vec3 skinVector(vec3 direction)
{
    vec4 v = vec4(direction, 0.0);
    return vec3(dot(v, skinRow1), dot(v, skinRow2), dot(v, skinRow3));
}
)";

// Must follow kSkinningFunctions in the joined text. blendPalette has to run first, because it
// fills the skinRow globals that skinPoint reads; before it they are undefined. The position is a
// vec3 since skinPoint supplies the w of 1 itself.
const char* const kSkinPositionTextureBody = R"(
attribute vec3 a_position;
attribute vec2 a_texCoord;

varying vec2 TextureCoordOut;

void main()
{
    blendPalette();
    gl_Position = CC_MVPMatrix * skinPoint(a_position);
    TextureCoordOut = a_texCoord;
    TextureCoordOut.y = 1.0 - TextureCoordOut.y;
}
)";

// Declarations shared by the lit vertex stages (plain and skinned).
const char* const kLitVertexDeclarations = R"(
#ifdef USE_NORMAL_MAPPING
#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
uniform vec3 u_DirLightSourceDirection[MAX_DIRECTIONAL_LIGHT_NUM];
varying vec3 v_dirLightDirection[MAX_DIRECTIONAL_LIGHT_NUM];
#endif
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
uniform vec3 u_PointLightSourcePosition[MAX_POINT_LIGHT_NUM];
varying vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
uniform vec3 u_SpotLightSourcePosition[MAX_SPOT_LIGHT_NUM];
varying vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];
#ifdef USE_NORMAL_MAPPING
uniform vec3 u_SpotLightSourceDirection[MAX_SPOT_LIGHT_NUM];
varying vec3 v_spotLightDirection[MAX_SPOT_LIGHT_NUM];
#endif
#endif

attribute vec2 a_texCoord;
attribute vec3 a_normal;
#ifdef USE_NORMAL_MAPPING
attribute vec3 a_tangent;
attribute vec3 a_binormal;
#else
varying vec3 v_normal;
#endif

varying vec2 TextureCoordOut;

// Light vectors go to the fragment stage in eye space, or in tangent space
// when a normal map supplies the normal.
void passLighting(vec4 ePosition, vec3 normal, vec3 tangent, vec3 binormal)
{
#ifdef USE_NORMAL_MAPPING
    vec3 eTangent = normalize(CC_NormalMatrix * tangent);
    vec3 eBinormal = normalize(CC_NormalMatrix * binormal);
    vec3 eNormal = normalize(CC_NormalMatrix * normal);
#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_DIRECTIONAL_LIGHT_NUM; ++i)
    {
        vec3 d = u_DirLightSourceDirection[i];
        v_dirLightDirection[i] = vec3(dot(eTangent, d), dot(eBinormal, d), dot(eNormal, d));
    }
#endif
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i)
    {
        vec3 toLight = u_PointLightSourcePosition[i] - ePosition.xyz;
#ifdef USE_NORMAL_MAPPING
        v_vertexToPointLightDirection[i] = vec3(dot(eTangent, toLight), dot(eBinormal, toLight), dot(eNormal, toLight));
#else
        v_vertexToPointLightDirection[i] = toLight;
#endif
    }
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i)
    {
        vec3 toLight = u_SpotLightSourcePosition[i] - ePosition.xyz;
#ifdef USE_NORMAL_MAPPING
        v_vertexToSpotLightDirection[i] = vec3(dot(eTangent, toLight), dot(eBinormal, toLight), dot(eNormal, toLight));
        vec3 d = u_SpotLightSourceDirection[i];
        v_spotLightDirection[i] = vec3(dot(eTangent, d), dot(eBinormal, d), dot(eNormal, d));
#else
        v_vertexToSpotLightDirection[i] = toLight;
#endif
    }
#endif
#ifndef USE_NORMAL_MAPPING
    v_normal = CC_NormalMatrix * normal;
#endif
}
)";

// Goes to clip space in two steps, because passLighting needs the eye-space position to form the
// vectors to point and spot lights. Without USE_NORMAL_MAPPING the tangent and binormal attributes
// are not declared, so zero vectors fill those parameters, and passLighting does not read them in
// that case.
const char* const kPositionNormalTextureBody = R"(
attribute vec4 a_position;

void main(void)
{
    vec4 ePosition = CC_MVMatrix * a_position;
#ifdef USE_NORMAL_MAPPING
    passLighting(ePosition, a_normal, a_tangent, a_binormal);
#else
    passLighting(ePosition, a_normal, vec3(0.0), vec3(0.0));
#endif
    TextureCoordOut = a_texCoord;
    TextureCoordOut.y = 1.0 - TextureCoordOut.y;
    gl_Position = CC_PMatrix * ePosition;
}
)";

// One blendPalette call serves the position and all the direction vectors, and must precede them.
// Points are skinned with w = 1 and directions with w = 0, so a joint's translation moves only
// points: with a row of (1, 0, 0, 5), the x of a point at 2 becomes 7 while a direction's x of 2
// stays 2. Skinning comes before CC_MVMatrix, so the palette must yield positions in the space
// that matrix starts from.
const char* const kSkinPositionNormalTextureBody = R"(
attribute vec3 a_position;

void main(void)
{
    blendPalette();
    vec4 ePosition = CC_MVMatrix * skinPoint(a_position);
#ifdef USE_NORMAL_MAPPING
    passLighting(ePosition, skinVector(a_normal), skinVector(a_tangent), skinVector(a_binormal));
#else
    passLighting(ePosition, skinVector(a_normal), vec3(0.0), vec3(0.0));
#endif
    TextureCoordOut = a_texCoord;
    TextureCoordOut.y = 1.0 - TextureCoordOut.y;
    gl_Position = CC_PMatrix * ePosition;
}
)";

// Only the projection is applied, so particle positions must arrive already in eye space; a model
// or view transform left out by the caller is not made up for here. Both particle programs share
// this stage, and the untextured one ignores the coordinate.
const char* const kParticleVert = R"(
attribute vec4 a_position;
attribute vec4 a_color;
attribute vec2 a_texCoord;

varying vec2 TextureCoordOut;
varying vec4 ColorOut;

void main()
{
    ColorOut = a_color;
    TextureCoordOut = a_texCoord;
    TextureCoordOut.y = 1.0 - TextureCoordOut.y;
    gl_Position = CC_PMatrix * a_position;
}
)";

// The position's x and y are used directly as clip coordinates, so corners at -1 and 1 cover the
// viewport whatever the camera. With z equal to w the depth lands on the far plane, 1.0 in the
// default range: against a buffer cleared to 1.0, a less-than depth test would reject the sky,
// while less-or-equal lets it through. Because the vector is multiplied with w = 1, u_cameraRot
// must hold no translation, or the sampled direction would shift.
const char* const kSkyboxVert = R"(
attribute vec3 a_position;
uniform mat4 u_cameraRot;
varying vec3 v_reflect;

void main(void)
{
    vec4 reflect = u_cameraRot * vec4(a_position, 1.0);
    v_reflect = reflect.xyz;
    gl_Position = vec4(a_position.x, a_position.y, 1.0, 1.0);
}
)";

// The normal is passed on without CC_NormalMatrix, so it stays in the terrain's own space and the
// light direction given to the fragment text must be in that space too. The coordinate is left
// unscaled because the fragment text needs it both as it is, for the maps, and scaled for each
// detail layer.
const char* const kTerrainVert = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec3 a_normal;

#ifdef GL_ES
varying mediump vec2 v_texCoord;
varying mediump vec3 v_normal;
#else
varying vec2 v_texCoord;
varying vec3 v_normal;
#endif

void main()
{
    gl_Position = CC_MVPMatrix * a_position;
    v_texCoord = a_texCoord;
    v_normal = a_normal;
}
)";

// No matrix is applied and the position's own z is ignored: the uniform sets the depth for the
// whole quad. It is a clip-space value with w = 1, so under the default depth range 1.0 is stored
// as 1.0 and 0.0 as 0.5. A quad from -1 to 1 fills the viewport.
const char* const kCameraClearVert = R"(
uniform float depth;

attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec3 a_color;

#ifdef GL_ES
varying mediump vec2 v_texCoord;
varying mediump vec3 v_color;
#else
varying vec2 v_texCoord;
varying vec3 v_color;
#endif

void main()
{
    gl_Position = vec4(a_position.xy, depth, 1.0);
    v_texCoord = a_texCoord;
    v_color = a_color;
}
)";

// ---- fragment stages -------------------------------------------------------

const char* const kPositionColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;

void main()
{
    gl_FragColor = v_fragmentColor;
}
)";

// Outputs the texel as it is; with no tint or opacity input, a fade cannot be expressed through
// this program.
const char* const kPositionTextureFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec2 v_texCoord;

void main()
{
    gl_FragColor = texture2D(CC_Texture0, v_texCoord);
}
)";

// For textures that carry coverage in alpha alone: sampling an alpha-only format gives black for
// red, green and blue, so the colour has to come from the vertex. Red at alpha 0.5 over a texel of
// alpha 0.5 gives (1, 0, 0, 0.25), which is not premultiplied.
const char* const kPositionTextureA8ColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;

void main()
{
    gl_FragColor = vec4(v_fragmentColor.rgb, v_fragmentColor.a * texture2D(CC_Texture0, v_texCoord).a);
}
)";

// A plain product per channel, so opaque white leaves the texel unchanged. With premultiplied
// textures the vertex colour must be premultiplied as well: half opacity is then (0.5, 0.5, 0.5,
// 0.5), since alpha is not multiplied into the colour here.
const char* const kPositionTextureColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;

void main()
{
    gl_FragColor = v_fragmentColor * texture2D(CC_Texture0, v_texCoord);
}
)";

// The test uses the texel's alpha before the vertex colour is applied, so fading a node does not
// change which pixels are dropped. The comparison includes equality: a threshold of 0 still drops
// fully transparent texels, and a threshold of 1 drops everything. A discarded pixel leaves the
// depth buffer untouched too, which blending a transparent one would not ensure.
const char* const kPositionTextureColorAlphaTestFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform float CC_alpha_value;

void main()
{
    vec4 texColor = texture2D(CC_Texture0, v_texCoord);
    // Alpha testing is gone from later GL versions: discard in the shader.
    if (texColor.a <= CC_alpha_value)
        discard;
    gl_FragColor = texColor * v_fragmentColor;
}
)";

// The tint is one uniform for the whole draw, so shapes of different colours need separate draws
// with u_color set between them.
const char* const kPositionTextureUColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

uniform vec4 u_color;
varying vec2 v_texCoord;

void main()
{
    gl_FragColor = texture2D(CC_Texture0, v_texCoord) * u_color;
}
)";

// Cuts a disc of radius 1 out of the shape by the interpolated offset's length: (0.6, 0.8) has
// length 1 and is kept, (0.8, 0.8) has about 1.13 and becomes zero. Coordinates that are all zero
// give a solid fill. Outside pixels are written as transparent black, not discarded, so they
// vanish only under blending and still write depth if that is on.
const char* const kPositionColorLengthTextureFrag = R"(
#ifdef GL_ES
precision lowp float;
varying mediump vec4 v_color;
varying mediump vec2 v_texcoord;
#else
varying vec4 v_color;
varying vec2 v_texcoord;
#endif

void main()
{
    gl_FragColor = v_color * step(0.0, 1.0 - length(v_texcoord));
}
)";

// The weights add up to 1, so white and greys keep their brightness, while pure green becomes
// 0.7152. Grey is computed after the tint, so a coloured node changes the result. As the sum is
// linear, premultiplied input stays premultiplied.
const char* const kGrayScaleFrag = R"(
#ifdef GL_ES
precision mediump float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;

void main(void)
{
    vec4 c = v_fragmentColor * texture2D(CC_Texture0, v_texCoord);
    float gray = 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
    gl_FragColor = vec4(gray, gray, gray, c.a);
}
)";

// The texture's alpha is a distance to the glyph's outline, with 0.5 on the outline itself.
// Opacity rises smoothly from 0 at 0.46 through one half at 0.5 to 1 at 0.54. That width is fixed
// in distance units, so the soft edge covers more screen pixels as the text is enlarged.
const char* const kLabelDistanceFieldNormalFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_textColor;

void main()
{
    float dist = texture2D(CC_Texture0, v_texCoord).a;
    float width = 0.04;
    float alpha = smoothstep(0.5 - width, 0.5 + width, dist) * u_textColor.a;
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, alpha);
}
)";

const char* const kLabelDistanceFieldGlowFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_effectColor;
uniform vec4 u_textColor;

void main()
{
    float dist = texture2D(CC_Texture0, v_texCoord).a;
    float alpha = smoothstep(0.46, 0.54, dist);
    float mu = smoothstep(0.5, 1.0, sqrt(dist));
    vec4 color = u_effectColor * (1.0 - alpha) + u_textColor * alpha;
    gl_FragColor = v_fragmentColor * vec4(color.rgb, max(alpha, mu) * color.a);
}
)";

// The glyph texture supplies coverage only: a text alpha of 0.8 over a texel alpha of 0.5 gives
// 0.4, and the vertex colour then scales that. The colour is not multiplied by the resulting
// alpha.
const char* const kLabelNormalFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_textColor;

void main()
{
    gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, u_textColor.a * texture2D(CC_Texture0, v_texCoord).a);
}
)";

const char* const kLabelOutlineFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform vec4 u_effectColor;
uniform vec4 u_textColor;
uniform int u_effectType; // 0: text, 1: outline without text, other: outline

void main()
{
    vec4 texel = texture2D(CC_Texture0, v_texCoord);
    float fontAlpha = texel.a;
    float outlineAlpha = texel.r;
    if (u_effectType == 0)
    {
        gl_FragColor = v_fragmentColor * vec4(u_textColor.rgb, u_textColor.a * fontAlpha);
    }
    else if (u_effectType == 1)
    {
        gl_FragColor = v_fragmentColor * vec4(u_effectColor.rgb, u_effectColor.a * outlineAlpha * (1.0 - fontAlpha));
    }
    else
    {
        gl_FragColor = v_fragmentColor * vec4(u_effectColor.rgb, u_effectColor.a * outlineAlpha);
    }
}
)";

// Reads no varying, so it can be paired with any vertex stage; lighting and texture play no part.
const char* const kColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

uniform vec4 u_color;

void main(void)
{
    gl_FragColor = u_color;
}
)";

// Serves both the static and the skinned textured meshes, whose vertex stages write the same
// TextureCoordOut. There is no precision statement here, and GLSL ES gives fragment floats no
// default, so on ES u_color relies on one placed in front of this text.
const char* const kColorTextureFrag = R"(
#ifdef GL_ES
varying mediump vec2 TextureCoordOut;
#else
varying vec2 TextureCoordOut;
#endif
uniform vec4 u_color;

void main(void)
{
    gl_FragColor = texture2D(CC_Texture0, TextureCoordOut) * u_color;
}
)";

// The lit fragment stages: everything but the last line, which differs
// between the untextured and the textured program.
const char* const kLitFragmentHead = R"(
#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
uniform vec3 u_DirLightSourceColor[MAX_DIRECTIONAL_LIGHT_NUM];
#ifdef USE_NORMAL_MAPPING
varying vec3 v_dirLightDirection[MAX_DIRECTIONAL_LIGHT_NUM];
#else
uniform vec3 u_DirLightSourceDirection[MAX_DIRECTIONAL_LIGHT_NUM];
#endif
#endif
#if (MAX_POINT_LIGHT_NUM > 0)
uniform vec3 u_PointLightSourceColor[MAX_POINT_LIGHT_NUM];
uniform float u_PointLightSourceRangeInverse[MAX_POINT_LIGHT_NUM];
varying vec3 v_vertexToPointLightDirection[MAX_POINT_LIGHT_NUM];
#endif
#if (MAX_SPOT_LIGHT_NUM > 0)
uniform vec3 u_SpotLightSourceColor[MAX_SPOT_LIGHT_NUM];
uniform float u_SpotLightSourceInnerAngleCos[MAX_SPOT_LIGHT_NUM];
uniform float u_SpotLightSourceOuterAngleCos[MAX_SPOT_LIGHT_NUM];
uniform float u_SpotLightSourceRangeInverse[MAX_SPOT_LIGHT_NUM];
varying vec3 v_vertexToSpotLightDirection[MAX_SPOT_LIGHT_NUM];
#ifdef USE_NORMAL_MAPPING
varying vec3 v_spotLightDirection[MAX_SPOT_LIGHT_NUM];
#else
uniform vec3 u_SpotLightSourceDirection[MAX_SPOT_LIGHT_NUM];
#endif
#endif
uniform vec3 u_AmbientLightSourceColor;

#ifdef USE_NORMAL_MAPPING
uniform sampler2D u_normalTex;
#else
varying vec3 v_normal;
#endif

#ifdef GL_ES
varying mediump vec2 TextureCoordOut;
#else
varying vec2 TextureCoordOut;
#endif

uniform vec4 u_color;

#define HAS_LIGHTS ((MAX_DIRECTIONAL_LIGHT_NUM > 0) || (MAX_POINT_LIGHT_NUM > 0) || (MAX_SPOT_LIGHT_NUM > 0))

vec3 computeLighting(vec3 normalVector, vec3 lightDirection, vec3 lightColor, float attenuation)
{
    float diffuse = max(dot(normalVector, lightDirection), 0.0);
    return lightColor * diffuse * attenuation;
}

vec4 lighting()
{
#ifdef USE_NORMAL_MAPPING
    vec3 normal = normalize(2.0 * texture2D(u_normalTex, TextureCoordOut).xyz - 1.0);
#else
    vec3 normal = normalize(v_normal);
#endif
    vec4 combined = vec4(u_AmbientLightSourceColor, 1.0);

#if (MAX_DIRECTIONAL_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_DIRECTIONAL_LIGHT_NUM; ++i)
    {
#ifdef USE_NORMAL_MAPPING
        vec3 lightDirection = normalize(v_dirLightDirection[i] * 2.0);
#else
        vec3 lightDirection = normalize(u_DirLightSourceDirection[i] * 2.0);
#endif
        combined.xyz += computeLighting(normal, -lightDirection, u_DirLightSourceColor[i], 1.0);
    }
#endif

#if (MAX_POINT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_POINT_LIGHT_NUM; ++i)
    {
        vec3 ldir = v_vertexToPointLightDirection[i] * u_PointLightSourceRangeInverse[i];
        float attenuation = clamp(1.0 - dot(ldir, ldir), 0.0, 1.0);
        combined.xyz += computeLighting(normal, normalize(v_vertexToPointLightDirection[i]),
                                        u_PointLightSourceColor[i], attenuation);
    }
#endif

#if (MAX_SPOT_LIGHT_NUM > 0)
    for (int i = 0; i < MAX_SPOT_LIGHT_NUM; ++i)
    {
        vec3 ldir = v_vertexToSpotLightDirection[i] * u_SpotLightSourceRangeInverse[i];
        float attenuation = clamp(1.0 - dot(ldir, ldir), 0.0, 1.0);
        vec3 vertexToSpotLight = normalize(v_vertexToSpotLightDirection[i]);
#ifdef USE_NORMAL_MAPPING
        vec3 spotDirection = normalize(v_spotLightDirection[i] * 2.0);
#else
        vec3 spotDirection = normalize(u_SpotLightSourceDirection[i] * 2.0);
#endif
        float spotCutoff = dot(spotDirection, -vertexToSpotLight);
        float intensity = smoothstep(u_SpotLightSourceOuterAngleCos[i], u_SpotLightSourceInnerAngleCos[i], spotCutoff);
        attenuation = clamp(attenuation * intensity, 0.0, 1.0);
        combined.xyz += computeLighting(normal, vertexToSpotLight, u_SpotLightSourceColor[i], attenuation);
    }
#endif
    return combined;
}
)";

// Needs kLitFragmentHead in front of it for u_color, HAS_LIGHTS and lighting(). When all three
// light counts are 0, lighting() is not called, so the ambient colour has no effect and the mesh
// shows its flat colour. lighting() adds only to the colour channels and keeps alpha at 1, so
// opacity comes from u_color alone.
const char* const kLitColorTail = R"(
void main(void)
{
#if HAS_LIGHTS
    gl_FragColor = u_color * lighting();
#else
    gl_FragColor = u_color;
#endif
}
)";

// As the untextured tail, with the texel as a further factor. The light sum is not clamped: a
// texel of 0.5 under a sum of 1.4 gives 0.7, so several lights can brighten a surface beyond its
// texture.
const char* const kLitTextureTail = R"(
void main(void)
{
#if HAS_LIGHTS
    gl_FragColor = texture2D(CC_Texture0, TextureCoordOut) * u_color * lighting();
#else
    gl_FragColor = texture2D(CC_Texture0, TextureCoordOut) * u_color;
#endif
}
)";

// Multiplies three sources: the texel, the colour of each particle from its vertices, and u_color
// for the whole draw. Fading the whole effect therefore needs only the uniform, not new vertices.
const char* const kParticleTextureFrag = R"(
#ifdef GL_ES
varying mediump vec2 TextureCoordOut;
varying mediump vec4 ColorOut;
#else
varying vec4 ColorOut;
varying vec2 TextureCoordOut;
#endif
uniform vec4 u_color;

void main(void)
{
    gl_FragColor = texture2D(CC_Texture0, TextureCoordOut) * ColorOut * u_color;
}
)";

// Leaves out TextureCoordOut although kParticleVert writes it; GLSL allows a vertex output that
// the fragment stage does not declare, but not a fragment input that the vertex stage lacks.
const char* const kParticleColorFrag = R"(
#ifdef GL_ES
varying mediump vec4 ColorOut;
#else
varying vec4 ColorOut;
#endif
uniform vec4 u_color;

void main(void)
{
    gl_FragColor = ColorOut * u_color;
}
)";

// A cube map lookup depends on the vector's direction and not its length, so the interpolated
// v_reflect needs no normalising.
const char* const kSkyboxFrag = R"(
#ifdef GL_ES
varying mediump vec3 v_reflect;
#else
varying vec3 v_reflect;
#endif
uniform samplerCube u_Env;
uniform vec4 u_color;

void main(void)
{
    gl_FragColor = textureCube(u_Env, v_reflect) * u_color;
}
)";

// The alpha map's red, green and blue weight the first three layers, but the fourth takes one
// minus alpha, so an opaque map switches it off. The weights are not normalised: (0.5, 0.25, 0.25,
// 1) adds up to 1, other mixes may darken or brighten. u_lightDir points from the light to the
// ground, and neither it nor the normal is normalised, so both should have unit length: (0, -1, 0)
// on a normal of (0, 1, 0) gives 1. Without an alpha map the light factor scales alpha as well;
// with one, alpha is fixed at 1.
const char* const kTerrainFrag = R"(
#ifdef GL_ES
precision mediump float;
varying mediump vec2 v_texCoord;
varying mediump vec3 v_normal;
#else
varying vec2 v_texCoord;
varying vec3 v_normal;
#endif
uniform vec3 u_color;
uniform int u_has_alpha;
uniform int u_has_light_map;
uniform sampler2D u_alphaMap;
uniform sampler2D u_texture0;
uniform sampler2D u_texture1;
uniform sampler2D u_texture2;
uniform sampler2D u_texture3;
uniform sampler2D u_lightMap;
uniform float u_detailSize[4];
uniform vec3 u_lightDir;

void main()
{
    vec4 lightColor;
    if (u_has_light_map <= 0)
        lightColor = vec4(1.0, 1.0, 1.0, 1.0);
    else
        lightColor = texture2D(u_lightMap, v_texCoord);
    float lightFactor = dot(-u_lightDir, v_normal);
    if (u_has_alpha <= 0)
    {
        gl_FragColor = texture2D(u_texture0, v_texCoord) * lightColor * lightFactor;
    }
    else
    {
        vec4 blendFactor = texture2D(u_alphaMap, v_texCoord);
        vec4 color = texture2D(u_texture0, v_texCoord * u_detailSize[0]) * blendFactor.r
                   + texture2D(u_texture1, v_texCoord * u_detailSize[1]) * blendFactor.g
                   + texture2D(u_texture2, v_texCoord * u_detailSize[2]) * blendFactor.b
                   + texture2D(u_texture3, v_texCoord * u_detailSize[3]) * (1.0 - blendFactor.a);
        gl_FragColor = vec4(color.rgb * lightColor.rgb * lightFactor, 1.0);
    }
}
)";

// The colour varying has three components, so the background is written opaque whatever alpha the
// vertex data holds. The coordinate from the vertex stage goes unread.
const char* const kCameraClearFrag = R"(
#ifdef GL_ES
varying mediump vec3 v_color;
#else
varying vec3 v_color;
#endif

void main()
{
    gl_FragColor = vec4(v_color, 1.0);
}
)";

// Textures whose alpha lives in a second texture (unit 1, its red channel).
const char* const kEtc1AlphaColorFrag = R"(
#ifdef GL_ES
precision lowp float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;

void main()
{
    vec4 texColor = vec4(texture2D(CC_Texture0, v_texCoord).rgb, texture2D(CC_Texture1, v_texCoord).r);
    texColor.rgb *= texColor.a;
    gl_FragColor = v_fragmentColor * texColor;
}
)";

// Colour is multiplied by the mask before the tint and the grey sum, so the output is
// premultiplied: a white texel with a mask of 0.5 under a white vertex gives 0.5 in all four
// channels. The alpha of the first texture is overwritten, so its value does not matter.
const char* const kEtc1AlphaGrayFrag = R"(
#ifdef GL_ES
precision mediump float;
#endif

varying vec4 v_fragmentColor;
varying vec2 v_texCoord;

void main()
{
    vec4 texColor = texture2D(CC_Texture0, v_texCoord);
    texColor.a = texture2D(CC_Texture1, v_texCoord).r;
    texColor.rgb *= texColor.a;
    texColor = v_fragmentColor * texColor;
    float gray = 0.2126 * texColor.r + 0.7152 * texColor.g + 0.0722 * texColor.b;
    gl_FragColor = vec4(gray, gray, gray, texColor.a);
}
)";

// The functions go first because GLSL needs a declaration before its use. These joined strings
// must stay above kPrograms: objects in one source file are initialised in order, and the table
// takes their c_str() pointers.
const std::string kSkinPositionTextureVert = std::string(kSkinningFunctions) + kSkinPositionTextureBody;
// One text serves both the plain lit and the normal-mapped programs; USE_NORMAL_MAPPING selects
// the branch when it is compiled.
const std::string kPositionNormalTextureVert = std::string(kLitVertexDeclarations) + kPositionNormalTextureBody;
// The two shared pieces do not refer to each other, but both must precede the body that calls into
// them. Neither declares a_position, which lets this body take it as a vec3 where the unskinned
// one uses a vec4.
const std::string kSkinPositionNormalTextureVert =
    std::string(kSkinningFunctions) + kLitVertexDeclarations + kSkinPositionNormalTextureBody;
// The head has no main and the tail supplies it, so neither half compiles alone.
const std::string kPositionNormalFrag = std::string(kLitFragmentHead) + kLitColorTail;
// Serves four rows, static and skinned, with and without a normal map. Changing the head therefore
// affects them all, and the untextured lit program as well.
const std::string kPositionNormalTextureFrag = std::string(kLitFragmentHead) + kLitTextureTail;

using Lighting = BuiltinProgramSource::Lighting;

// When adding a row, check that its vertex text writes each varying its fragment text reads; extra
// ones are harmless, as in the colour-only row that uses the textured vertex stage. Rows with a
// normal map name the same texts as their plain lit counterparts, so only the lighting field tells
// them apart. The c_str() pointers are not compile-time constants, so the table is filled during
// start-up and must not be read by static initialisers in other source files.
const BuiltinProgramSource kPrograms[] = {
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR, kPositionTextureColorVert, kPositionTextureColorFrag,
     Lighting::None, nullptr},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_COLOR_NO_MVP, kPositionTextureColorNoMVPVert, kPositionTextureColorFrag,
     Lighting::None, nullptr},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST, kPositionTextureColorVert, kPositionTextureColorAlphaTestFrag,
     Lighting::None, nullptr},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_ALPHA_TEST_NO_MV, kPositionTextureColorNoMVPVert,
     kPositionTextureColorAlphaTestFrag, Lighting::None, nullptr},
    {GLProgram::SHADER_NAME_POSITION_COLOR, kPositionColorVert, kPositionColorFrag, Lighting::None, nullptr},
    {GLProgram::SHADER_NAME_POSITION_COLOR_TEXASPOINTSIZE, kPositionColorTextureAsPointsizeVert, kPositionColorFrag,
     Lighting::None, nullptr},
    {GLProgram::SHADER_NAME_POSITION_COLOR_NO_MVP, kPositionTextureColorNoMVPVert, kPositionColorFrag, Lighting::None,
     nullptr},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE, kPositionTextureVert, kPositionTextureFrag, Lighting::None, nullptr},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_U_COLOR, kPositionTextureVert, kPositionTextureUColorFrag, Lighting::None,
     nullptr},
    {GLProgram::SHADER_NAME_POSITION_TEXTURE_A8_COLOR, kPositionTextureColorVert, kPositionTextureA8ColorFrag,
     Lighting::None, nullptr},
    {GLProgram::SHADER_NAME_POSITION_U_COLOR, kPositionUColorVert, kPositionColorFrag, Lighting::None, "aVertex"},
    {GLProgram::SHADER_NAME_POSITION_LENGTH_TEXTURE_COLOR, kPositionColorLengthTextureVert,
     kPositionColorLengthTextureFrag, Lighting::None, nullptr},
    {GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_NORMAL, kPositionTextureColorVert, kLabelDistanceFieldNormalFrag,
     Lighting::None, nullptr},
    {GLProgram::SHADER_NAME_LABEL_DISTANCEFIELD_GLOW, kPositionTextureColorVert, kLabelDistanceFieldGlowFrag,
     Lighting::None, nullptr},
    {GLProgram::SHADER_NAME_POSITION_GRAYSCALE, kPositionTextureColorNoMVPVert, kGrayScaleFrag, Lighting::None,
     nullptr},
    {GLProgram::SHADER_NAME_LABEL_NORMAL, kPositionTextureColorVert, kLabelNormalFrag, Lighting::None, nullptr},
    {GLProgram::SHADER_NAME_LABEL_OUTLINE, kPositionTextureColorVert, kLabelOutlineFrag, Lighting::None, nullptr},
    {GLProgram::SHADER_3D_POSITION, k3DPositionTextureVert, kColorFrag, Lighting::None, nullptr},
    {GLProgram::SHADER_3D_POSITION_TEXTURE, k3DPositionTextureVert, kColorTextureFrag, Lighting::None, nullptr},
    {GLProgram::SHADER_3D_SKINPOSITION_TEXTURE, kSkinPositionTextureVert.c_str(), kColorTextureFrag, Lighting::None,
     nullptr},
    {GLProgram::SHADER_3D_POSITION_NORMAL, kPositionNormalTextureVert.c_str(), kPositionNormalFrag.c_str(),
     Lighting::Lit, nullptr},
    {GLProgram::SHADER_3D_POSITION_NORMAL_TEXTURE, kPositionNormalTextureVert.c_str(),
     kPositionNormalTextureFrag.c_str(), Lighting::Lit, nullptr},
    {GLProgram::SHADER_3D_SKINPOSITION_NORMAL_TEXTURE, kSkinPositionNormalTextureVert.c_str(),
     kPositionNormalTextureFrag.c_str(), Lighting::Lit, nullptr},
    {GLProgram::SHADER_3D_POSITION_BUMPEDNORMAL_TEXTURE, kPositionNormalTextureVert.c_str(),
     kPositionNormalTextureFrag.c_str(), Lighting::LitNormalMapped, nullptr},
    {GLProgram::SHADER_3D_SKINPOSITION_BUMPEDNORMAL_TEXTURE, kSkinPositionNormalTextureVert.c_str(),
     kPositionNormalTextureFrag.c_str(), Lighting::LitNormalMapped, nullptr},
    {GLProgram::SHADER_3D_PARTICLE_COLOR, kParticleVert, kParticleColorFrag, Lighting::None, nullptr},
    {GLProgram::SHADER_3D_PARTICLE_TEXTURE, kParticleVert, kParticleTextureFrag, Lighting::None, nullptr},
    {GLProgram::SHADER_3D_SKYBOX, kSkyboxVert, kSkyboxFrag, Lighting::None, nullptr},
    {GLProgram::SHADER_3D_TERRAIN, kTerrainVert, kTerrainFrag, Lighting::None, nullptr},
    {GLProgram::SHADER_CAMERA_CLEAR, kCameraClearVert, kCameraClearFrag, Lighting::None, nullptr},
    {GLProgram::SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR, kPositionTextureColorVert, kEtc1AlphaColorFrag,
     Lighting::None, nullptr},
    {GLProgram::SHADER_NAME_ETC1AS_POSITION_TEXTURE_COLOR_NO_MVP, kPositionTextureColorNoMVPVert, kEtc1AlphaColorFrag,
     Lighting::None, nullptr},
    {GLProgram::SHADER_NAME_ETC1AS_POSITION_TEXTURE_GRAY, kPositionTextureColorVert, kEtc1AlphaGrayFrag, Lighting::None,
     nullptr},
    {GLProgram::SHADER_NAME_ETC1AS_POSITION_TEXTURE_GRAY_NO_MVP, kPositionTextureColorNoMVPVert, kEtc1AlphaGrayFrag,
     Lighting::None, nullptr},
};

}  // namespace

// The span refers to the table itself, not a copy; the table and the strings behind it last until
// the program's static objects are destroyed.
std::span<const BuiltinProgramSource> builtinProgramSources() { return kPrograms; }

// Returns the very pointer that the six rows using this stage hold, so a caller can tell that a
// program places positions by the projection alone, which is the condition SideClipper sets for
// clipping triangles on the processor. A new projection-only vertex text with other contents would
// not be recognised through it.
const char* projectionOnlyVertexSource() { return kPositionTextureColorNoMVPVert; }

}  // namespace stage2d

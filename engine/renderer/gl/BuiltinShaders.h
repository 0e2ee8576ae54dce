#pragma once

#include <cstddef>
#include <span>

namespace stage2d {

// One built-in program: its key and the GLSL texts of its two stages (desktop
// GLSL 1.10 and GLSL ES alike; precision qualifiers only under GL_ES). Lit
// programs get the light-count macros (and the normal-mapping define) in front
// of both texts when they are built, so their arrays follow the configuration.
struct BuiltinProgramSource {
    enum class Lighting { None, Lit, LitNormalMapped };

    const char* key;
    const char* vertex;
    const char* fragment;
    Lighting lighting;
    // Attribute name bound to location 0 besides the fixed ones (or null).
    const char* extraPositionAttribute;
};

// The built-in programs in load order.
std::span<const BuiltinProgramSource> builtinProgramSources();

// The vertex stage of the programs whose vertices come in world space: it
// applies the projection to the position and passes colour and texture
// coordinates on unchanged.
const char* projectionOnlyVertexSource();

}  // namespace stage2d

#pragma once
// The functions of cc.DrawNode that take tables of points (drawPolygon,
// drawSolidPoly, drawPoly, drawCardinalSpline, drawCatmullRom, drawPoints),
// and setBlendFunc with two numbers (source and destination factor) on the
// classes that take a blend function; other argument counts go to the
// generated setBlendFunc, which takes one {src, dst} table.

struct lua_State;

namespace stage2d::bindings {

// On "cc.DrawNode", "cc.Sprite", "cc.LayerColor", "cc.SpriteBatchNode",
// "cc.AtlasNode", "cc.ParticleSystem" and "cc.ParticleBatchNode"; a class that
// is not registered is skipped.
void storeDrawingFunctions(lua_State* L);

}  // namespace stage2d::bindings

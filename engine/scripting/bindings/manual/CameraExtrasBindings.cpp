#include "scripting/bindings/manual/CameraExtrasBindings.h"

#include "actions/camera/ActionCamera.h"
#include "scene/node/Camera.h"
#include "scripting/bindings/BindingSupport.h"
#include "scripting/bindings/manual/ClassFunctions.h"
#include "scripting/bindings/manual/ReceiverGone.h"

namespace stage2d::bindings {

namespace {

constexpr const char* kCountMessage2 = "%s has wrong number of arguments: %d, was expecting %d \n";

// @script cc.Camera:unproject
//   obj:unproject(point: {x, y, z}) -> {x, y, z}
//   obj:unproject(viewport: {width, height}, source: {x, y, z}, destination: {x, y, z}) -> {x, y, z}
//   The world point of a screen point (x, y in window pixels, z the depth from 0 near to 1 far).
// (point) with the window size as viewport, or (viewport, source, destination)
// -> the world point as {x, y, z}. A single point that does not convert raises;
// the three-value form returns nothing then. (The message names the projecting
// function: scripts have always matched that text.)
int cameraUnproject(lua_State* L) {
    constexpr const char* kFunction = "lua_stage2d_Camera_unproject";
    constexpr const char* kScriptName = "cc.Camera:unproject";
    auto* camera = receiver<Camera>(L, "cc.Camera", kFunction);
    const int argc = lua_gettop(L) - 1;
    if (argc == 1) {
        Vec3 point;
        if (!luaval_to_vec3(L, 2, &point, kScriptName))
            return luaL_error(L, "invalid arguments in function '%s'", "lua_stage2d_Camera_project");
        if (receiverGone(L, camera)) return raiseReceiverGone(L, kFunction);
        vec3_to_luaval(L, camera->unproject(point));
        return 1;
    }
    if (argc == 3) {
        Size viewport;
        Vec3 source;
        Vec3 destination;
        if (!luaval_to_size(L, 2, &viewport, kScriptName) || !luaval_to_vec3(L, 3, &source, kScriptName) ||
            !luaval_to_vec3(L, 4, &destination, kScriptName)) {
            return 0;
        }
        if (receiverGone(L, camera)) return raiseReceiverGone(L, kFunction);
        camera->unproject(viewport, &source, &destination);
        vec3_to_luaval(L, destination);
        return 1;
    }
    return luaL_error(L, kCountMessage2, kScriptName, argc, 3);
}

// @script cc.OrbitCamera:sphericalRadius
//   obj:sphericalRadius(radius: number, zenith: number, azimuth: number) -> radius, zenith, azimuth
//   The orbit's present spherical position (the arguments are ignored placeholders).
// (radius, zenith, azimuth) -> the camera's radius, zenith and azimuth.
int orbitCameraSphericalRadius(lua_State* L) {
    constexpr const char* kFunction = "lua_stage2d_OrbitCamera_sphericalRadius";
    constexpr const char* kScriptName = "cc.OrbitCamera:sphericalRadius";
    auto* orbit = receiver<OrbitCamera>(L, "cc.OrbitCamera", kFunction);
    const int argc = lua_gettop(L) - 1;
    if (argc != 3) return luaL_error(L, kCountMessage2, kScriptName, argc, 3);
    double given[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (!luaval_to_number(L, 2 + i, &given[i], kScriptName)) return 0;
    }
    float radius = static_cast<float>(given[0]);
    float zenith = static_cast<float>(given[1]);
    float azimuth = static_cast<float>(given[2]);
    orbit->sphericalRadius(&radius, &zenith, &azimuth);
    lua_pushnumber(L, radius);
    lua_pushnumber(L, zenith);
    lua_pushnumber(L, azimuth);
    return 3;
}

}  // namespace

void storeOrbitCameraFunctions(lua_State* L) {
    storeClassFunctions(L, "cc.OrbitCamera", {{"sphericalRadius", orbitCameraSphericalRadius}});
}

void storeCameraFunctions(lua_State* L) { storeClassFunctions(L, "cc.Camera", {{"unproject", cameraUnproject}}); }

}  // namespace stage2d::bindings

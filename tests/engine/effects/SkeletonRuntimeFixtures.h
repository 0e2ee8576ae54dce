#pragma once
// Skeleton and atlas documents shared by the skeleton suites, and a headless
// atlas/loader/data bundle built from them.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "effects/skeleton/runtime/Atlas.h"
#include "effects/skeleton/runtime/AttachmentLoader.h"
#include "effects/skeleton/runtime/SkeletonJson.h"

namespace stage2d::test {

// One 64 x 32 page, regions "body" (left half) and "head" (right half).
inline const char* kTestAtlasJson = R"({"pages": [{"file": "parts.png", "width": 64, "height": 32,
    "minFilter": "Nearest", "magFilter": "Nearest", "uWrap": "ClampToEdge", "vWrap": "Repeat",
    "regions": [{"name": "body", "x": 0, "y": 0, "width": 32, "height": 32},
                {"name": "head", "x": 32, "y": 0, "width": 32, "height": 32}]}]})";

// root at (10, 20); arm, a child of root, at (5, 0) turned 90 degrees.
// Slots: "torso" (region "body", normal), "face" (region "head", additive,
// half alpha), "cloth" (mesh). Skins: default and "red". Animations: "wave"
// (1 s: arm rotation 0 -> 90, event "step" at 0.5, face hidden at 0.75),
// "walk" (2 s, root moved by 10 in x), "pose" (a key at time 0 only).
inline const char* kTestSkeletonJson = R"({
  "bones": [
    {"name": "root", "x": 10, "y": 20},
    {"name": "arm", "parent": "root", "x": 5, "y": 0, "rotation": 90, "length": 8}
  ],
  "slots": [
    {"name": "torso", "bone": "root", "attachment": "body"},
    {"name": "face", "bone": "arm", "attachment": "head", "blend": "additive", "color": [1, 1, 1, 0.5]},
    {"name": "cloth", "bone": "root", "attachment": "cloth", "blend": "multiply"}
  ],
  "skins": [
    {"name": "default", "attachments": [
      {"slot": "torso", "name": "body", "width": 4, "height": 2},
      {"slot": "face", "name": "head", "width": 2, "height": 2, "color": [1, 0.5, 0.25, 1]},
      {"slot": "cloth", "name": "cloth", "type": "mesh", "path": "body",
       "vertices": [0, 0, 2, 0, 2, 2], "uvs": [0, 1, 1, 1, 1, 0], "triangles": [0, 1, 2]}
    ]},
    {"name": "red", "attachments": [
      {"slot": "torso", "name": "body", "path": "head", "width": 6, "height": 6}
    ]}
  ],
  "events": [{"name": "step", "int": 3, "string": "left"}],
  "animations": [
    {"name": "wave", "bones": [{"bone": "arm", "rotate": [[0, 0], [1, 90]]}],
     "slots": [{"slot": "face", "attachment": [[0.75, null]]}],
     "events": [{"time": 0.5, "name": "step"}]},
    {"name": "walk", "bones": [{"bone": "root", "translate": [[0, 0, 0], [2, 10, 0]]}]},
    {"name": "pose", "slots": [{"slot": "torso", "color": [[0, 1, 0, 0, 1]]}]}
  ]
})";

struct LoadedSkeleton {
    std::unique_ptr<skeleton::Atlas> atlas;
    std::unique_ptr<skeleton::AtlasAttachmentLoader> loader;
    std::unique_ptr<skeleton::SkeletonData> data;
    std::string error;
};

inline LoadedSkeleton loadSkeleton(const std::string& skeletonJson, const std::string& atlasJson = kTestAtlasJson,
                                   float scale = 1) {
    LoadedSkeleton loaded;
    loaded.atlas = skeleton::Atlas::createFromJson(atlasJson, "", {}, &loaded.error);
    if (!loaded.atlas) return loaded;
    loaded.loader = std::make_unique<skeleton::AtlasAttachmentLoader>(loaded.atlas.get());
    skeleton::SkeletonJson reader(*loaded.loader);
    reader.setScale(scale);
    loaded.data = reader.readSkeletonData(skeletonJson);
    loaded.error = reader.error();
    return loaded;
}

}  // namespace stage2d::test

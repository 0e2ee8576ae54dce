// The skeleton runtime without GL: documents, poses, skins, atlases.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SkeletonRuntimeFixtures.h"
#include "effects/skeleton/runtime/Skeleton.h"
#include "support/JoinedText.h"

namespace stage2d::test {
namespace {

using namespace stage2d::skeleton;

// The chain mixes rotation, uneven scale and offsets, so that a swapped multiplication order or a
// transposed matrix would give other numbers.
TEST(SkeletonRuntime, BoneWorldTransformsMatchHandComputedValues) {
    // Bones chained root -> a -> b; the world values were worked out by hand
    // from world = parent matrix · local + parent origin.
    const char* json = R"({"bones": [
        {"name": "root", "x": 10, "y": 20, "rotation": 90, "scaleX": 2},
        {"name": "a", "parent": "root", "x": 5, "y": 1, "rotation": -90},
        {"name": "b", "parent": "a", "x": 3, "scaleY": 3, "rotation": 30}]})";
    auto loaded = loadSkeleton(json);
    ASSERT_TRUE(loaded.data) << loaded.error;
    // The skeleton is built on the loaded data, so `loaded` is declared before it and, by C++
    // destruction order, goes after it.
    Skeleton skeleton(*loaded.data);
    // The skeleton's own offset enters at the root, 10 + 100 = 110, and reaches the children
    // through their parents.
    skeleton.x = 100;
    skeleton.updateWorldTransform();
    struct Expected {
        // Here a and b form the first row of the world matrix, c and d the second; the worked
        // values below use the same order.
        const char* bone;
        float worldX, worldY, a, b, c, d;
    };
    // root: (a b; c d) = (cos90·2, -sin90·1; sin90·2, cos90·1) = (0, -1; 2, 0), origin (110, 20).
    // a: origin = (0·5 + -1·1 + 110, 2·5 + 0·1 + 20) = (109, 30); local (0, 1; -1, 0);
    //    world = (0·0 + -1·-1, 0·1 + -1·0; 2·0 + 0·-1, 2·1 + 0) = (1, 0; 0, 2).
    // b: origin = (1·3 + 109, 0·3 + 30) = (112, 30); local (c30, -s30·3; s30, c30·3);
    //    world = (c30, -1.5; 2·s30, 6·c30) = (0.866, -1.5; 1, 5.196).
    const Expected cases[] = {
        {"root", 110, 20, 0, -1, 2, 0},
        {"a", 109, 30, 1, 0, 0, 2},
        {"b", 112, 30, std::sqrt(3.0f) / 2, -1.5f, 1, 3 * std::sqrt(3.0f)},
    };
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.bone);
        const Bone* bone = skeleton.findBone(expected.bone);
        ASSERT_NE(bone, nullptr);
        // A tolerance is needed because the cosine of 90 degrees is not exactly 0 in floating
        // point.
        EXPECT_NEAR(bone->worldX, expected.worldX, 1e-4);
        EXPECT_NEAR(bone->worldY, expected.worldY, 1e-4);
        EXPECT_NEAR(bone->a, expected.a, 1e-4);
        EXPECT_NEAR(bone->b, expected.b, 1e-4);
        EXPECT_NEAR(bone->c, expected.c, 1e-4);
        EXPECT_NEAR(bone->d, expected.d, 1e-4);
    }
}

// World vertices are computed from the bone's current matrix, so updateWorldTransform() has to run
// before any of these calls.
TEST(SkeletonRuntime, AttachmentWorldVerticesAndTextureCoordinates) {
    auto loaded = loadSkeleton(kTestSkeletonJson);
    ASSERT_TRUE(loaded.data) << loaded.error;
    Skeleton skeleton(*loaded.data);
    skeleton.updateWorldTransform();
    // "body": 4 x 2 centred on root (10, 20); corners BL, TL, TR, BR; the left half of the page.
    const auto& body = static_cast<const RegionAttachment&>(*skeleton.findSlot("torso")->attachment);
    // Room for four corners of x and y. The buffer is reused for the three attachments, and each
    // call overwrites it from the start.
    float vertices[8];
    body.computeWorldVertices(skeleton.findSlot("torso")->bone(), vertices);
    const float expectedBody[8] = {8, 19, 8, 21, 12, 21, 12, 19};
    // v grows downwards, so the bottom corners have 1 and the top ones 0. u ends at 32 / 64 = 0.5,
    // the right edge of the region on the page.
    const float expectedUVs[8] = {0, 1, 0, 0, 0.5f, 0, 0.5f, 1};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(vertices[i], expectedBody[i], 1e-4) << i;
        EXPECT_FLOAT_EQ(body.uvs[i], expectedUVs[i]) << i;
    }
    // "head" on arm (origin (15, 20), turned 90°): local corner (-1, -1) lands at (16, 19).
    const auto& head = static_cast<const RegionAttachment&>(*skeleton.findSlot("face")->attachment);
    head.computeWorldVertices(skeleton.findSlot("face")->bone(), vertices);
    // A quarter turn maps (x, y) to (-y, x): (-1, -1) becomes (1, -1), and adding the origin (15,
    // 20) gives (16, 19).
    EXPECT_NEAR(vertices[0], 16, 1e-4);
    EXPECT_NEAR(vertices[1], 19, 1e-4);
    // The mesh: bone-space vertices moved to root, uvs scaled into the region.
    const auto& cloth = static_cast<const MeshAttachment&>(*skeleton.findSlot("cloth")->attachment);
    // Three vertices make 6 floats, which also confirms that the mesh fits the 8 float buffer
    // before it is written.
    ASSERT_EQ(cloth.worldVerticesLength(), 6);
    cloth.computeWorldVertices(skeleton.findSlot("cloth")->bone(), vertices);
    const float expectedCloth[6] = {10, 20, 12, 20, 12, 22};
    // The document's u runs from 0 to 1 across the region. "body" is the left half of the page, so
    // 1 becomes 0.5; v is unchanged, as the region has the full height.
    const float expectedClothUVs[6] = {0, 1, 0.5f, 1, 0.5f, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(vertices[i], expectedCloth[i], 1e-4) << i;
        EXPECT_FLOAT_EQ(cloth.uvs[static_cast<size_t>(i)], expectedClothUVs[i]) << i;
    }
    EXPECT_EQ(cloth.triangles, (std::vector<uint16_t>{0, 1, 2}));
}

// Lengths are multiplied while angles and factors are not; scaling the bone's scaleX as well would
// apply the factor twice to whatever hangs on it.
TEST(SkeletonRuntime, ScaleAppliesToPositionsAndSizesOnly) {
    auto loaded = loadSkeleton(kTestSkeletonJson, kTestAtlasJson, 2);
    ASSERT_TRUE(loaded.data) << loaded.error;
    const BoneData& arm = *loaded.data->findBone("arm");
    // The arm's x of 5 and length of 8 double to 10 and 16.
    EXPECT_FLOAT_EQ(arm.x, 10);
    EXPECT_FLOAT_EQ(arm.length, 16);
    EXPECT_FLOAT_EQ(arm.rotation, 90);
    EXPECT_FLOAT_EQ(arm.scaleX, 1);
    // Skins are keyed by slot index and attachment name; index 0 is "torso", the first slot in the
    // document. Its 4 x 2 region becomes 8 x 4.
    const auto& body = static_cast<const RegionAttachment&>(*loaded.data->defaultSkin->getAttachment(0, "body"));
    EXPECT_FLOAT_EQ(body.width, 8);
    EXPECT_FLOAT_EQ(body.height, 4);
}

TEST(SkeletonRuntime, SlotsReadTheirSetupColourAttachmentAndBlendMode) {
    auto loaded = loadSkeleton(kTestSkeletonJson);
    ASSERT_TRUE(loaded.data) << loaded.error;
    // A slot that gives no colour or blend mode gets opaque white and normal blending; "torso"
    // covers that case with alpha 1.
    struct Expected {
        const char* slot;
        BlendMode blend;
        float alpha;
        const char* attachment;
    };
    const Expected cases[] = {
        {"torso", BlendMode::Normal, 1, "body"},
        {"face", BlendMode::Additive, 0.5f, "head"},
        {"cloth", BlendMode::Multiply, 1, "cloth"},
    };
    Skeleton skeleton(*loaded.data);
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.slot);
        const Slot* slot = skeleton.findSlot(expected.slot);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->data().blendMode, expected.blend);
        EXPECT_FLOAT_EQ(slot->a, expected.alpha);
        ASSERT_NE(slot->attachment, nullptr);
        EXPECT_EQ(slot->attachment->name(), expected.attachment);
    }
    // The draw order starts with an entry for each of the three slots.
    EXPECT_EQ(skeleton.drawOrder.size(), 3u);
    const Attachment* head = skeleton.findSlot("face")->attachment;
    // The attachment's colour stays on the attachment, apart from the slot's: the 0.5 green here
    // is not the slot's 0.5 alpha. The two are combined when drawing.
    EXPECT_FLOAT_EQ(head->g, 0.5f);
    EXPECT_FLOAT_EQ(head->b, 0.25f);
    // The screen blend is read too.
    auto screen =
        loadSkeleton(R"({"bones": [{"name": "r"}], "slots": [{"name": "s", "bone": "r", "blend": "screen"}]})");
    ASSERT_TRUE(screen.data) << screen.error;
    EXPECT_EQ(screen.data->slots[0]->blendMode, BlendMode::Screen);
}

// Lookups try the current skin first and then the default one. The slots hold the result of an
// earlier lookup, so a change of skin and a change of what is shown are separate steps.
TEST(SkeletonRuntime, SkinsAndAttachmentsByName) {
    auto loaded = loadSkeleton(kTestSkeletonJson);
    ASSERT_TRUE(loaded.data) << loaded.error;
    Skeleton skeleton(*loaded.data);
    Attachment* defaultBody = skeleton.findSlot("torso")->attachment;

    // Setting a skin swaps the attachment a slot shows for the skin's own under the same name.
    // "torso" shows "body", and "red" has a "body" drawn from the region "head".
    EXPECT_TRUE(skeleton.setSkin("red"));
    Attachment* redBody = skeleton.findSlot("torso")->attachment;
    ASSERT_NE(redBody, defaultBody);
    EXPECT_EQ(redBody->path, "head");
    // Slots the skin does not cover keep the default skin's attachment.
    EXPECT_EQ(skeleton.getAttachment("face", "head"), skeleton.findSlot("face")->attachment);
    // An unknown name is refused and leaves "red" in place, as the next line checks; it does not
    // fall back to no skin.
    EXPECT_FALSE(skeleton.setSkin("blue"));
    EXPECT_EQ(skeleton.skin()->name(), "red");
    EXPECT_TRUE(skeleton.setSkin(""));
    EXPECT_EQ(skeleton.skin(), nullptr);
    // With no skin set the lookup already gives the default "body", although the slot itself still
    // shows the red one.
    EXPECT_EQ(skeleton.getAttachment("torso", "body"), defaultBody);
    // Clearing the skin leaves the slots as they are until the setup pose.
    EXPECT_EQ(skeleton.findSlot("torso")->attachment, redBody);
    // Puts the default "body" back into the slot, which the checks after the refused calls rely
    // on.
    skeleton.setSlotsToSetupPose();

    EXPECT_EQ(skeleton.getAttachment("torso", "nothing"), nullptr);
    EXPECT_EQ(skeleton.getAttachment("nothing", "body"), nullptr);
    // An unknown attachment or slot gives false and changes nothing, so the slot still shows the
    // default "body" below.
    EXPECT_FALSE(skeleton.setAttachment("torso", "nothing"));
    EXPECT_FALSE(skeleton.setAttachment("nothing", "body"));
    EXPECT_EQ(skeleton.findSlot("torso")->attachment, defaultBody);
    // An empty attachment name is a valid request that clears the slot, unlike an unknown one.
    EXPECT_TRUE(skeleton.setAttachment("torso", ""));
    EXPECT_EQ(skeleton.findSlot("torso")->attachment, nullptr);
    EXPECT_TRUE(skeleton.setAttachment("torso", "body"));
    EXPECT_EQ(skeleton.findSlot("torso")->attachment, defaultBody);
    EXPECT_EQ(skeleton.findBone("nothing"), nullptr);
    EXPECT_EQ(skeleton.findSlot("nothing"), nullptr);

    // Setup pose brings back colour and attachments.
    skeleton.findSlot("face")->a = 1;
    skeleton.setAttachment("face", nullptr);
    skeleton.setSlotsToSetupPose();
    EXPECT_FLOAT_EQ(skeleton.findSlot("face")->a, 0.5f);
    EXPECT_NE(skeleton.findSlot("face")->attachment, nullptr);
}

TEST(SkeletonRuntime, InvalidDocumentsAreRefusedWithAReason) {
    // `reason` is a fragment to be found in the message, which leaves the rest of the wording free
    // to change.
    struct Case {
        const char* json;
        const char* reason;
    };
    // The less obvious cases: a parent must be listed before its child, so "b" cannot name the
    // later "a". Three vertices allow indices 0 to 2, which makes 3 too large. Four uv numbers are
    // two pairs where three are needed. The translate key [0, 1] has a time and one value where
    // two are required.
    const Case cases[] = {
        {"{", "offset"},
        {"[]", "no object"},
        {R"({"bones": {}})", "\"bones\" is no array"},
        {R"({"bones": [{"name": "b", "parent": "a"}, {"name": "a"}]})", "parent not found"},
        {R"({"bones": [{"name": "a"}, {"name": "a"}]})", "two bones named a"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "x"}]})", "bone not found: x"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "blend": "glow"}]})",
         "unknown blend mode: glow"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a", "color": [1, 1]}]})", "4 numbers"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
            "skins": [{"name": "default", "attachments": [{"slot": "s", "name": "gone"}]}]})",
         "region not found in atlas: gone"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
            "skins": [{"name": "default", "attachments": [{"slot": "s", "name": "body", "type": "path"}]}]})",
         "unknown type: path"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
            "skins": [{"name": "default", "attachments": [{"slot": "s", "name": "m", "type": "mesh", "path": "body",
              "vertices": [0, 0, 1, 0, 1, 1], "uvs": [0, 0, 1, 0, 1, 1], "triangles": [0, 1, 3]}]}]})",
         "triangle index outside"},
        {R"({"bones": [{"name": "a"}], "slots": [{"name": "s", "bone": "a"}],
            "skins": [{"name": "default", "attachments": [{"slot": "s", "name": "m", "type": "mesh", "path": "body",
              "vertices": [0, 0, 1, 0, 1, 1], "uvs": [0, 0, 1, 0], "triangles": [0, 1, 2]}]}]})",
         "one u, v pair per vertex"},
        {R"({"bones": [{"name": "a"}], "animations": [{"name": "x", "bones": [{"bone": "a", "rotate": [[1, 0], [0, 5]]}]}]})",
         "key times go backwards"},
        {R"({"bones": [{"name": "a"}], "animations": [{"name": "x", "bones": [{"bone": "a", "translate": [[0, 1]]}]}]})",
         "a key needs a time and 2 value(s)"},
        {R"({"animations": [{"name": "x", "events": [{"time": 0, "name": "nope"}]}]})", "event not found: nope"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.json);
        auto loaded = loadSkeleton(testCase.json);
        // A refused document yields no data at all, not the part read before the error.
        EXPECT_EQ(loaded.data, nullptr);
        EXPECT_NE(loaded.error.find(testCase.reason), std::string::npos) << loaded.error;
    }
}

// Readers look up each bone's parent, each slot's bone and each key's event by
// name as they add them; the lookups go through the data's name indexes (a
// search from the start made a chain of 100,000 bones take 53 s to read).
// The indexes answer what a search would: a chain of 100,000 bones reads with
// every bone under the one before, an event name given twice finds the first
// event, and names that are not there find nothing.
TEST(SkeletonRuntime, NamesAreFoundThroughTheDataIndexesAsItIsRead) {
    // The size is what makes a linear name search noticeable; with a handful of bones the test
    // would pass quickly either way.
    constexpr int kBones = 100'000;
    std::string json = R"({"bones": [{"name": "b0"})";
    // Bone i names bone i - 1 as its parent, so each step needs a lookup of the name added just
    // before it.
    for (int i = 1; i < kBones; ++i) {
        json += ", {\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b" + std::to_string(i - 1) + "\"}";
    }
    // "far" hangs on the last bone and the animation turns the one before it, so slot and
    // animation readers also look up names at the far end of the index.
    json += R"(], "slots": [{"name": "near", "bone": "b1"}, {"name": "far", "bone": "b99999"}],
        "events": [{"name": "step", "int": 1}, {"name": "step", "int": 2}],
        "animations": [{"name": "reach", "bones": [{"bone": "b99998", "rotate": [[0, 0], [1, 90]]}],
                        "slots": [{"slot": "far", "attachment": [[0.5, null]]}],
                        "events": [{"time": 0.25, "name": "step"}]}]})";
    const auto loaded = loadSkeleton(json);
    ASSERT_NE(loaded.data, nullptr) << loaded.error;
    const SkeletonData& data = *loaded.data;
    ASSERT_EQ(data.bones.size(), size_t(kBones));
    EXPECT_EQ(data.bones[0]->parent, nullptr);
    // Assertions and not expectations: a single shift would otherwise fail for up to 99,999 bones
    // and flood the output.
    for (int i = 1; i < kBones; ++i) {
        ASSERT_EQ(data.bones[size_t(i)]->parent, data.bones[size_t(i - 1)].get()) << i;
        ASSERT_EQ(data.findBoneIndex(stage2d::test::joined({"b", std::to_string(i)})), i);
    }
    EXPECT_EQ(data.findSlot("far")->bone, data.bones.back().get());
    EXPECT_EQ(data.findSlotIndex("near"), 0);
    // Both events are kept under one name, and the lookup gives the first, whose value is 1.
    EXPECT_EQ(data.findEvent("step")->intValue, 1);
    EXPECT_EQ(data.findAnimation("reach"), data.animations[0].get());
    // Near misses: the empty name, one past the last bone, another case and a trailing space.
    // Names must match exactly.
    for (const char* missing : {"", "b100000", "B1", "b1 "}) {
        EXPECT_EQ(data.findBone(missing), nullptr) << missing;
        // The index lookup signals absence with -1, the pointer lookup with null.
        EXPECT_EQ(data.findBoneIndex(missing), -1) << missing;
    }
    // Each kind has its own names: "b1" is a bone but no slot, and "step" an event but no
    // animation. The document lists no skins, so there is no "default" either.
    EXPECT_EQ(data.findSlot("b1"), nullptr);
    EXPECT_EQ(data.findSkin("default"), nullptr);
    EXPECT_EQ(data.findAnimation("step"), nullptr);
}

// The hooks stand in for the renderer, so the atlas can be checked without GL: one creates a
// page's texture, the other releases it.
TEST(SkeletonRuntime, AtlasPagesRegionsFiltersAndWraps) {
    std::vector<std::string> created;
    int disposed = 0;
    int texture = 0;
    AtlasTextureHooks hooks;
    hooks.createPageTexture = [&](AtlasPage& page, const std::string& path) {
        created.push_back(path);
        page.rendererObject = &texture;
        // The document says 64. Region coordinates must be divided by the width left here, so the
        // hook has to run before they are computed.
        page.width = 128;  // the image's own size wins over the document's
    };
    hooks.disposePageTexture = [&](AtlasPage& page) {
        EXPECT_EQ(page.rendererObject, &texture);
        ++disposed;
    };
    std::string error;
    auto atlas = Atlas::createFromJson(kTestAtlasJson, "images/", hooks, &error);
    ASSERT_TRUE(atlas) << error;
    // The folder is put straight in front of the file name with no separator added, so it has to
    // end in a slash.
    EXPECT_EQ(created, (std::vector<std::string>{"images/parts.png"}));
    const AtlasPage& page = *atlas->pages()[0];
    EXPECT_EQ(page.minFilter, AtlasFilter::Nearest);
    EXPECT_EQ(page.uWrap, AtlasWrap::ClampToEdge);
    EXPECT_EQ(page.vWrap, AtlasWrap::Repeat);
    const AtlasRegion* head = atlas->findRegion("head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->page, &page);
    // "head" spans x 32 to 64: 32 / 128 = 0.25 and 64 / 128 = 0.5. By the document's width they
    // would be 0.5 and 1. The hook leaves the height at 32, so v still runs from 0 to 1.
    EXPECT_FLOAT_EQ(head->u, 0.25f);
    EXPECT_FLOAT_EQ(head->u2, 0.5f);
    EXPECT_FLOAT_EQ(head->v, 0);
    EXPECT_FLOAT_EQ(head->v2, 1);
    EXPECT_EQ(atlas->findRegion("tail"), nullptr);
    // Destroying the atlas calls the dispose hook once for its one page. The captured counter and
    // texture are declared earlier, so they are still alive.
    atlas.reset();
    EXPECT_EQ(disposed, 1);

    struct FilterCase {
        const char* name;
        AtlasFilter filter;
    };
    // Names are matched with their case: "linear" gives Unknown and not Linear.
    const FilterCase filters[] = {
        {"Nearest", AtlasFilter::Nearest},
        {"Linear", AtlasFilter::Linear},
        {"MipMap", AtlasFilter::MipMap},
        {"MipMapNearestNearest", AtlasFilter::MipMapNearestNearest},
        {"MipMapLinearNearest", AtlasFilter::MipMapLinearNearest},
        {"MipMapNearestLinear", AtlasFilter::MipMapNearestLinear},
        {"MipMapLinearLinear", AtlasFilter::MipMapLinearLinear},
        {"linear", AtlasFilter::Unknown},
    };
    for (const auto& filter : filters) EXPECT_EQ(Atlas::filterByName(filter.name), filter.filter) << filter.name;
    EXPECT_EQ(Atlas::wrapByName("MirroredRepeat"), AtlasWrap::MirroredRepeat);
    EXPECT_EQ(Atlas::wrapByName("Repeat"), AtlasWrap::Repeat);
    EXPECT_EQ(Atlas::wrapByName("ClampToEdge"), AtlasWrap::ClampToEdge);
}

// When a page or region is refused after a texture was made, that texture has to be released
// although no atlas is returned.
TEST(SkeletonRuntime, AtlasFailuresReleaseWhatWasCreated) {
    int created = 0, disposed = 0;
    int texture = 0;
    AtlasTextureHooks hooks;
    // The hook sets no size, so a page whose document gives none still has none afterwards, and
    // the third case fails.
    hooks.createPageTexture = [&](AtlasPage& page, const std::string&) {
        ++created;
        page.rendererObject = &texture;
    };
    hooks.disposePageTexture = [&](AtlasPage&) { ++disposed; };
    struct Case {
        const char* json;
        const char* reason;
    };
    // The first two cases fail before a texture is requested. The last two fail after it: the
    // missing size is noticed once the hook has run, and the nameless region is read later still.
    const Case cases[] = {
        {"{}", "no \"pages\""},
        {R"({"pages": [{"width": 4, "height": 4}]})", "without \"file\""},
        {R"({"pages": [{"file": "a.png"}]})", "has no size"},
        {R"({"pages": [{"file": "a.png", "width": 4, "height": 4, "regions": [{"x": 1}]}]})", "without \"name\""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.json);
        std::string error;
        EXPECT_EQ(Atlas::createFromJson(testCase.json, "", hooks, &error), nullptr);
        EXPECT_NE(error.find(testCase.reason), std::string::npos) << error;
    }
    // The counters run across all four cases: two creations, both followed by a disposal.
    EXPECT_EQ(created, 2);
    EXPECT_EQ(disposed, created);
}

// Region numbers are the file's: x = 2^31 - 1 plus a width overflowed an int.
TEST(SkeletonRuntime, AtlasRegionsAtTheEndsOfAnIntAreRead) {
    std::string error;
    // The regions lie far outside the 4 x 4 page and one has a negative width, yet they are read
    // as given. No hooks are passed, so the page keeps the document's size for the division.
    auto atlas =
        Atlas::createFromJson(R"({"pages": [{"file": "a.png", "width": 4, "height": 4, "regions": [)"
                              R"({"name": "far", "x": 2147483647, "y": 2147483647, "width": 2147483647, "height": 10},)"
                              R"({"name": "back", "x": -2147483648, "y": 0, "width": -2147483648, "height": 4}]}]})",
                              "", AtlasTextureHooks{}, &error);
    ASSERT_TRUE(atlas) << error;
    const AtlasRegion* far = atlas->findRegion("far");
    ASSERT_NE(far, nullptr);
    // x plus width is 2147483647 · 2 = 4294967294, about twice what a 32-bit int holds, so the sum
    // has to be made in a wider type before dividing by 4.
    EXPECT_FLOAT_EQ(far->u2, 4294967294.0f / 4);
    // Here y is at the limit and the height of 10 carries it over: 2147483647 + 10 = 2147483657.
    EXPECT_FLOAT_EQ(far->v2, 2147483657.0f / 4);
    const AtlasRegion* back = atlas->findRegion("back");
    ASSERT_NE(back, nullptr);
    // The lower end: -2147483648 taken twice is -4294967296, below the smallest int. The vertical
    // edge is ordinary, (0 + 4) / 4 = 1.
    EXPECT_FLOAT_EQ(back->u2, -4294967296.0f / 4);
    EXPECT_FLOAT_EQ(back->v2, 1);
}

}  // namespace
}  // namespace stage2d::test
